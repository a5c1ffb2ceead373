#include "ChunkFile.h"

#include <QFile>
#include <QtEndian>

#include <cmath>

namespace testaudio {

ChunkFile ChunkFile::riff(const char *form)
{
    ChunkFile file(false);
    file.m_body.append(form, 4);
    return file;
}

ChunkFile ChunkFile::form(const char *form)
{
    ChunkFile file(true);
    file.m_body.append(form, 4);
    return file;
}

QByteArray ChunkFile::u16(quint16 value) const
{
    char bytes[2];
    if (m_bigEndian)
        qToBigEndian(value, bytes);
    else
        qToLittleEndian(value, bytes);
    return QByteArray(bytes, 2);
}

QByteArray ChunkFile::u32(quint32 value) const
{
    char bytes[4];
    if (m_bigEndian)
        qToBigEndian(value, bytes);
    else
        qToLittleEndian(value, bytes);
    return QByteArray(bytes, 4);
}

ChunkFile &ChunkFile::chunk(const char *id, const QByteArray &body)
{
    m_body.append(id, 4).append(u32(quint32(body.size()))).append(body);
    if (body.size() % 2)
        m_body.append('\0');
    return *this;
}

ChunkFile &ChunkFile::rawChunk(const char *id, quint32 declared, const QByteArray &present)
{
    m_body.append(id, 4).append(u32(declared)).append(present);
    return *this;
}

ChunkFile &ChunkFile::append(const QByteArray &bytes)
{
    m_body.append(bytes);
    return *this;
}

ChunkFile &ChunkFile::declareSize(quint32 declared)
{
    m_declared = declared;
    return *this;
}

ChunkFile &ChunkFile::truncate(int size)
{
    m_truncate = size;
    return *this;
}

QByteArray ChunkFile::bytes() const
{
    QByteArray file(m_bigEndian ? "FORM" : "RIFF");
    file.append(u32(m_declared.value_or(quint32(m_body.size())))).append(m_body);
    return m_truncate >= 0 ? file.left(m_truncate) : file;
}

bool ChunkFile::write(const QString &path) const
{
    const QByteArray data = bytes();
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray waveFormat(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    const ChunkFile le = ChunkFile::riff();
    const quint16 blockAlign = quint16(channels * ((bits + 7) / 8));
    return le.u16(tag) + le.u16(channels) + le.u32(rate) + le.u32(rate * blockAlign) + le.u16(blockAlign) +
           le.u16(bits);
}

QByteArray aiffCommon(qint16 channels, quint32 frames, qint16 bits, double rate)
{
    const ChunkFile be = ChunkFile::form();
    // IEEE 754 80-bit extended: sign and 15-bit exponent, then a 64-bit
    // mantissa with an explicit leading one.
    quint16 exponent = 0;
    quint64 mantissa = 0;
    if (rate > 0) {
        int e = 0;
        const double fraction = std::frexp(rate, &e); // rate = fraction * 2^e, fraction in [0.5, 1)
        exponent = quint16(16383 + e - 1);
        mantissa = quint64(std::ldexp(fraction, 64));
    }
    char extended[10];
    qToBigEndian(exponent, extended);
    qToBigEndian(mantissa, extended + 2);
    return be.u16(quint16(channels)) + be.u32(frames) + be.u16(quint16(bits)) + QByteArray(extended, 10);
}

QByteArray aiffSoundHeader()
{
    return QByteArray(8, '\0');
}

QByteArray toneBytes(int rate, int channels, double seconds, double frequency, bool bigEndian, double amplitude)
{
    const qint64 frames = qint64(std::llround(seconds * rate));
    QByteArray bytes;
    bytes.reserve(int(frames * channels * 2));
    for (qint64 i = 0; i < frames; ++i) {
        const qint16 value = qint16(std::lround(32767.0 * amplitude * std::sin(2.0 * M_PI * frequency * i / rate)));
        char sample[2];
        if (bigEndian)
            qToBigEndian(value, sample);
        else
            qToLittleEndian(value, sample);
        for (int c = 0; c < channels; ++c)
            bytes.append(sample, 2);
    }
    return bytes;
}

} // namespace testaudio
