// RIFF (WAV) and FORM (AIFF) files built byte by byte, for inputs whose
// headers must say exactly what a test needs: sizes of 0 or 0xFFFFFFFF,
// impossible channel counts or rates, data cut short, bytes after the audio.
#ifndef MARLISK_CHUNKFILE_H
#define MARLISK_CHUNKFILE_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace testaudio {

class ChunkFile
{
public:
    // "RIFF" + size + form type, little-endian sizes.
    static ChunkFile riff(const char *form = "WAVE");
    // "FORM" + size + form type, big-endian sizes.
    static ChunkFile form(const char *form = "AIFF");

    // A chunk whose size is its body's, padded to an even length.
    ChunkFile &chunk(const char *id, const QByteArray &body);
    // A chunk header declaring any size, followed by the bytes given (no pad).
    ChunkFile &rawChunk(const char *id, quint32 declared, const QByteArray &present);
    // Bytes after the last chunk.
    ChunkFile &append(const QByteArray &bytes);
    // The outer chunk's declared size; by default the file's real size less 8.
    ChunkFile &declareSize(quint32 declared);
    // The first size bytes of the file.
    ChunkFile &truncate(int size);

    QByteArray bytes() const;
    bool write(const QString &path) const;

    QByteArray u16(quint16 value) const;
    QByteArray u32(quint32 value) const;

private:
    explicit ChunkFile(bool bigEndian) : m_bigEndian(bigEndian) {}

    bool m_bigEndian;
    QByteArray m_body; // everything after the outer chunk's size field
    std::optional<quint32> m_declared;
    int m_truncate = -1;
};

// WAV format tags.
enum : quint16
{
    WaveFormatPcm = 1,
    WaveFormatFloat = 3,
    WaveFormatExtensible = 0xfffe,
};

// The body of a WAV "fmt " chunk (16 bytes), with its byte rate and block
// size worked out from the rest.
QByteArray waveFormat(quint16 tag, quint16 channels, quint32 rate, quint16 bits);
// The body of an AIFF "COMM" chunk (18 bytes), the rate as an 80-bit float.
QByteArray aiffCommon(qint16 channels, quint32 frames, qint16 bits, double rate);
// The first bytes of an AIFF "SSND" chunk: offset and block size, both 0.
QByteArray aiffSoundHeader();

// A sine tone as 16-bit samples, every channel alike.
QByteArray toneBytes(int rate, int channels, double seconds, double frequency, bool bigEndian = false,
                     double amplitude = 0.5);

} // namespace testaudio

#endif
