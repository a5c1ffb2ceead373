// RIFF (WAV), RF64, Sony Wave64 and FORM (AIFF) files built byte by byte, for inputs whose
// headers must say exactly what a test needs: sizes of 0 or 0xFFFFFFFF,
// impossible channel counts or rates, data cut short, bytes after the audio,
// metadata chunks as recorders and editors write them. No audio library
// writes damaged headers, so the tests put them together here.
#ifndef MARLISK_CHUNKFILE_H
#define MARLISK_CHUNKFILE_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

namespace TestAudio {

// Little- and big-endian integers as bytes.
QByteArray le16(quint16 value);
QByteArray le32(quint32 value);
QByteArray be16(quint16 value);
QByteArray be32(quint32 value);
QByteArray le64(quint64 value);

// A file put together chunk by chunk. It also remembers which byte ranges a
// header walk may read: chunk headers, the container's form type and the first
// 18 bytes of a format chunk written by fmt(). Everything else (audio data,
// bodies of skipped chunks, the rest of the format chunk) must only ever be
// seeked over.
class ChunkFile
{
public:
    // An empty file with little-endian sizes: chunks added before beginRiff
    // stand before the container.
    ChunkFile() = default;

    // "RIFF" + size + form type, little-endian sizes.
    static ChunkFile riff(const char *form = "WAVE");
    // "FORM" + size + form type, big-endian sizes.
    static ChunkFile form(const char *form = "AIFF");
    // "RF64" + 0xFFFFFFFF + "WAVE"; its true sizes go in ds64().
    static ChunkFile rf64();
    // Sony Wave64: the "riff" GUID, the file's 64-bit size, the "wave" GUID.
    // chunk(), rawChunk() and data() then write GUID ids (the WAVE GUID of their
    // four characters) and 64-bit sizes counting the 24-byte header, and pad
    // to 8 bytes; their declared sizes stay body sizes.
    static ChunkFile wave64();

    // Opens a RIFF container here, after whatever was added so far.
    ChunkFile &beginRiff(const char *form = "WAVE");

    // A chunk whose size is its body's, padded to an even length.
    ChunkFile &chunk(const char *id, const QByteArray &body);
    // A chunk header declaring any size, followed by the bytes given (no pad).
    ChunkFile &rawChunk(const char *id, quint32 declared, const QByteArray &present = {});
    // A WAV format chunk of the given size: the 16-byte PCM header (stereo,
    // 16 bits) cut or filled up with fill bytes.
    ChunkFile &fmt(quint32 samplesPerSec, quint32 avgBytesPerSec, int size = 16, char fill = '\0');
    // A data chunk declaring its size, with that many bytes present (or fewer).
    ChunkFile &data(quint32 declared, qint64 present = -1);
    // An RF64 "ds64" chunk: the RIFF size (by default the bytes from the form
    // type to the end of the file, as the container's size is worked out),
    // the data size and the sample count.
    ChunkFile &ds64(quint64 dataSize, quint64 sampleCount, std::optional<quint64> riffSize = std::nullopt);
    // Bytes after the last chunk.
    ChunkFile &append(const QByteArray &bytes);
    // The container's declared size; by default the bytes from its form type
    // to the end of the file.
    ChunkFile &declareSize(quint32 declared);
    // The first size bytes of the file.
    ChunkFile &truncate(int size);

    QByteArray bytes() const;
    bool write(const QString &path) const;

    // Whether a read of [from, to) stays inside the bytes a header walk may read.
    bool mayRead(qint64 from, qint64 to) const;

private:
    ChunkFile &begin(const char *container, const char *form, bool bigEndian);
    QByteArray u32(quint32 value) const;
    void header(const char *id, quint64 size);
    void pad(qint64 bodySize);
    void readable(qint64 count);

    bool m_bigEndian = false;
    QByteArray m_bytes;
    qsizetype m_containerAt = -1; // where the RIFF or FORM header starts, if any
    std::optional<quint32> m_declared;
    int m_truncate = -1;
    bool m_wave64 = false;
    qsizetype m_ds64At = -1; // where a ds64 chunk's RIFF size is to be filled in
    QList<std::pair<qint64, qint64>> m_readable;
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
// The first bytes of an AIFF "SSND" chunk: offset and block size.
QByteArray aiffSoundHeader(quint32 offset = 0);
// An AIFC "COMM" chunk body: aiffCommon's, then the compression type and an
// empty name.
QByteArray aifcCommon(qint16 channels, quint32 frames, qint16 bits, double rate, const char *compression);

// IEEE float samples (bits 32 or 64), little-endian, for a WAV data chunk.
QByteArray floatSamples(const std::vector<double> &values, int bits);

// The start of a FLAC stream: "fLaC" and a STREAMINFO block (the last
// metadata block) declaring totalFrames at 44.1 kHz, stereo, 16 bits.
QByteArray flacStreamInfo(quint64 totalFrames);

// An ID3v2.4 tag of bodySize bytes of padding (a tag editor's space for later
// frames), as tag writers put before WAV files.
QByteArray id3v2Tag(int bodySize);

// The chunks of a RIFF file (id and body, in order), for tests that rebuild a
// file libsndfile wrote with one chunk changed.
QList<std::pair<QByteArray, QByteArray>> riffChunks(const QByteArray &file);

// A sine tone as 16-bit samples, every channel alike.
QByteArray toneBytes(int rate, int channels, double seconds, double frequency, bool bigEndian = false,
                     double amplitude = 0.5);

// Appends one chunk (id, size, payload, pad byte) to a WAV ("RIFF", little-endian
// sizes) or AIFF ("FORM", big-endian sizes) file on disk and updates the
// container's size.
bool appendChunk(const QString &path, const QByteArray &id, const QByteArray &payload);

// The payload of a "LIST" chunk of type "INFO": each field's text as given (any
// encoding), NUL-terminated and padded to an even size.
QByteArray infoList(const QList<std::pair<QByteArray, QByteArray>> &fields);

} // namespace TestAudio

#endif
