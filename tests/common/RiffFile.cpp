#include "RiffFile.h"

#include <QtEndian>

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

RiffFile &RiffFile::beginRiff(const char *form)
{
    m_riffAt = m_bytes.size();
    header("RIFF", 0);
    readable(4);
    m_bytes += QByteArray(form, 4);
    return *this;
}

RiffFile &RiffFile::endRiff(std::optional<quint32> declared)
{
    const quint32 size = declared ? *declared : quint32(m_bytes.size() - m_riffAt - 8);
    qToLittleEndian(size, m_bytes.data() + m_riffAt + 4);
    return *this;
}

RiffFile &RiffFile::chunk(const char *id, const QByteArray &body)
{
    header(id, quint32(body.size()));
    m_bytes += body;
    if (body.size() % 2)
        m_bytes += '\0';
    return *this;
}

RiffFile &RiffFile::rawChunk(const char *id, quint32 declared, const QByteArray &present)
{
    header(id, declared);
    m_bytes += present;
    return *this;
}

RiffFile &RiffFile::fmt(quint32 samplesPerSec, quint32 avgBytesPerSec, int size, char fill)
{
    QByteArray body = le16(1) + le16(2) + le32(samplesPerSec) + le32(avgBytesPerSec) + le16(4) + le16(16);
    body = body.left(size) + QByteArray(qMax(0, size - 16), fill);
    header("fmt ", quint32(size));
    readable(qMin(size, 18));
    m_bytes += body;
    if (size % 2)
        m_bytes += '\0';
    return *this;
}

RiffFile &RiffFile::data(quint32 declared, qint64 present)
{
    header("data", declared);
    const qint64 count = present < 0 ? qint64(declared) : present;
    m_bytes += QByteArray(count, '\x5a');
    if (present < 0 && declared % 2)
        m_bytes += '\0';
    return *this;
}

RiffFile &RiffFile::truncate(int size)
{
    m_bytes.truncate(size);
    return *this;
}

bool RiffFile::mayRead(qint64 from, qint64 to) const
{
    for (const auto &range : m_readable) {
        if (from >= range.first && to <= range.second)
            return true;
    }
    return false;
}

void RiffFile::header(const char *id, quint32 size)
{
    readable(8);
    m_bytes += QByteArray(id, 4) + le32(size);
}

void RiffFile::readable(qint64 count)
{
    m_readable.append({m_bytes.size(), m_bytes.size() + count});
}
