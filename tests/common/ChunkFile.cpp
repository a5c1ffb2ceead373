#include "ChunkFile.h"

#include "TestAudio.h"

#include <QFile>
#include <QtEndian>

#include <cmath>

namespace testaudio {

namespace {

template <typename T>
QByteArray littleEndian(T value)
{
    QByteArray bytes(int(sizeof(T)), '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

template <typename T>
QByteArray bigEndian(T value)
{
    QByteArray bytes(int(sizeof(T)), '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

} // namespace

QByteArray le16(quint16 value)
{
    return littleEndian(value);
}

QByteArray le32(quint32 value)
{
    return littleEndian(value);
}

QByteArray be16(quint16 value)
{
    return bigEndian(value);
}

QByteArray be32(quint32 value)
{
    return bigEndian(value);
}

ChunkFile ChunkFile::riff(const char *form)
{
    return ChunkFile().begin("RIFF", form, false);
}

ChunkFile ChunkFile::form(const char *form)
{
    return ChunkFile().begin("FORM", form, true);
}

ChunkFile &ChunkFile::beginRiff(const char *form)
{
    return begin("RIFF", form, false);
}

ChunkFile &ChunkFile::begin(const char *container, const char *form, bool bigEndian)
{
    m_bigEndian = bigEndian;
    m_containerAt = m_bytes.size();
    header(container, 0); // its size is filled in by bytes()
    readable(4);
    m_bytes.append(form, 4);
    return *this;
}

QByteArray ChunkFile::u32(quint32 value) const
{
    return m_bigEndian ? be32(value) : le32(value);
}

ChunkFile &ChunkFile::chunk(const char *id, const QByteArray &body)
{
    header(id, quint32(body.size()));
    m_bytes.append(body);
    if (body.size() % 2)
        m_bytes.append('\0');
    return *this;
}

ChunkFile &ChunkFile::rawChunk(const char *id, quint32 declared, const QByteArray &present)
{
    header(id, declared);
    m_bytes.append(present);
    return *this;
}

ChunkFile &ChunkFile::fmt(quint32 samplesPerSec, quint32 avgBytesPerSec, int size, char fill)
{
    QByteArray body = le16(1) + le16(2) + le32(samplesPerSec) + le32(avgBytesPerSec) + le16(4) + le16(16);
    body = body.left(size) + QByteArray(qMax(0, size - 16), fill);
    header("fmt ", quint32(size));
    readable(qMin(size, 18));
    m_bytes.append(body);
    if (size % 2)
        m_bytes.append('\0');
    return *this;
}

ChunkFile &ChunkFile::data(quint32 declared, qint64 present)
{
    header("data", declared);
    const qint64 count = present < 0 ? qint64(declared) : present;
    m_bytes.append(QByteArray(count, '\x5a'));
    if (present < 0 && declared % 2)
        m_bytes.append('\0');
    return *this;
}

ChunkFile &ChunkFile::append(const QByteArray &bytes)
{
    m_bytes.append(bytes);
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
    QByteArray file = m_bytes;
    if (m_containerAt >= 0) {
        const QByteArray size = u32(m_declared.value_or(quint32(file.size() - m_containerAt - 8)));
        file.replace(m_containerAt + 4, 4, size);
    }
    return m_truncate >= 0 ? file.left(m_truncate) : file;
}

bool ChunkFile::write(const QString &path) const
{
    const QByteArray data = bytes();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return false;
    file.close();
    return settleFile(path);
}

bool ChunkFile::mayRead(qint64 from, qint64 to) const
{
    for (const auto &range : m_readable) {
        if (from >= range.first && to <= range.second)
            return true;
    }
    return false;
}

void ChunkFile::header(const char *id, quint32 size)
{
    readable(8);
    m_bytes.append(id, 4).append(u32(size));
}

void ChunkFile::readable(qint64 count)
{
    m_readable.append({m_bytes.size(), m_bytes.size() + count});
}

QByteArray waveFormat(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    const quint16 blockAlign = quint16(channels * ((bits + 7) / 8));
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * blockAlign) + le16(blockAlign) + le16(bits);
}

QByteArray aiffCommon(qint16 channels, quint32 frames, qint16 bits, double rate)
{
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
    return be16(quint16(channels)) + be32(frames) + be16(quint16(bits)) + bigEndian(exponent) + bigEndian(mantissa);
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
        const QByteArray sample = bigEndian ? be16(quint16(value)) : le16(quint16(value));
        for (int c = 0; c < channels; ++c)
            bytes.append(sample);
    }
    return bytes;
}

bool appendChunk(const QString &path, const QByteArray &id, const QByteArray &payload)
{
    QFile file(path);
    if (id.size() != 4 || !file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray container = file.read(4);
    if (container != "RIFF" && container != "FORM")
        return false;
    const auto size32 = [big = container == "FORM"](quint32 value) { return big ? be32(value) : le32(value); };
    QByteArray chunk = id + size32(quint32(payload.size())) + payload;
    if (payload.size() % 2)
        chunk += '\0';
    if (!file.seek(file.size()) || file.write(chunk) != chunk.size())
        return false;
    if (!file.seek(4) || file.write(size32(quint32(file.size() - 8))) != 4)
        return false;
    file.close();
    return settleFile(path);
}

QByteArray infoList(const QList<std::pair<QByteArray, QByteArray>> &fields)
{
    QByteArray list("INFO");
    for (const auto &[id, text] : fields) {
        const QByteArray value = text + '\0';
        list += id + le32(quint32(value.size())) + value;
        if (value.size() % 2)
            list += '\0';
    }
    return list;
}

} // namespace testaudio
