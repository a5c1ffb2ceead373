// Byte builders for RIFF (WAV) and AIFF headers: little- and big-endian
// integers, and a RIFF file put together chunk by chunk. The tests write
// exactly the headers they need, damaged ones included, which no audio
// library would write.
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <optional>
#include <utility>

QByteArray le16(quint16 value);
QByteArray le32(quint32 value);
QByteArray be32(quint32 value);

// Builds a RIFF file from chunk descriptions and remembers which byte ranges a
// header walk may read: chunk headers, the RIFF form type and the first 18
// bytes of the format chunk. Everything else (audio data, bodies of skipped
// chunks, the rest of the format chunk) must only ever be seeked over.
class RiffFile
{
public:
    // Opens a RIFF chunk whose size is patched by endRiff.
    RiffFile &beginRiff(const char *form = "WAVE");
    // Closes the RIFF chunk with its true size, or with the size given.
    RiffFile &endRiff(std::optional<quint32> declared = std::nullopt);
    // A chunk whose size is its body's; an odd body gets its pad byte.
    RiffFile &chunk(const char *id, const QByteArray &body);
    // A chunk header declaring any size, followed by whatever bytes are given.
    RiffFile &rawChunk(const char *id, quint32 declared, const QByteArray &present = {});
    // A format chunk of the given size: the 16-byte PCM header (stereo,
    // 16 bits) cut or filled up with fill bytes.
    RiffFile &fmt(quint32 samplesPerSec, quint32 avgBytesPerSec, int size = 16, char fill = '\0');
    // A data chunk declaring its size, with that many bytes present (or fewer).
    RiffFile &data(quint32 declared, qint64 present = -1);
    RiffFile &truncate(int size);

    QByteArray bytes() const { return m_bytes; }
    // Whether a read of [from, to) stays inside the bytes a header walk may read.
    bool mayRead(qint64 from, qint64 to) const;

private:
    void header(const char *id, quint32 size);
    void readable(qint64 count);

    QByteArray m_bytes;
    qsizetype m_riffAt = 0;
    QList<std::pair<qint64, qint64>> m_readable;
};
