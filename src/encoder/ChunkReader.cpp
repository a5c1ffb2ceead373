#include "encoder/ChunkReader.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

// Wave64's chunk GUIDs for the WAVE chunks are the four characters of the RIFF
// id followed by these twelve bytes.
constexpr char kWaveGuidTail[12] = {'\xf3', '\xac', '\xd3', '\x11', '\x8c', '\xd1',
                                    '\x00', '\xc0', '\x4f', '\x8e', '\xdb', '\x8a'};

} // namespace

bool ChunkReader::Chunk::is(const char *name) const
{
    return std::memcmp(id, name, 4) == 0;
}

qint64 ChunkReader::Chunk::end() const
{
    const quint64 room = quint64(std::numeric_limits<qint64>::max() - body);
    return size > room ? std::numeric_limits<qint64>::max() : body + qint64(size);
}

ChunkReader::ChunkReader(QIODevice &device, qint64 fileSize, Style style)
    : m_device(device), m_size(fileSize), m_style(style)
{}

bool ChunkReader::bytes(qint64 pos, char *target, qint64 count)
{
    if (pos < 0 || count > m_size - pos || !m_device.seek(pos))
        return false;
    return m_device.read(target, count) == count;
}

bool ChunkReader::read(qint64 pos, Chunk *chunk)
{
    char header[24];
    const qint64 size = headerSize();
    if (!bytes(pos, header, size))
        return false;
    chunk->pos = pos;
    chunk->body = pos + size;
    if (m_style == Wave64) {
        if (std::memcmp(header + 4, kWaveGuidTail, sizeof kWaveGuidTail) == 0)
            std::memcpy(chunk->id, header, 4);
        else
            std::memcpy(chunk->id, "????", 4);
        const quint64 total = qFromLittleEndian<quint64>(header + 16);
        if (total < quint64(size))
            return false;
        chunk->size = total - quint64(size);
        chunk->size32 = 0;
        return true;
    }
    for (int i = 0; i < 4; ++i) {
        if (header[i] < 0x20 || header[i] > 0x7e)
            return false;
    }
    std::memcpy(chunk->id, header, 4);
    chunk->size32 = m_style == Rifx ? qFromBigEndian<quint32>(header + 4) : qFromLittleEndian<quint32>(header + 4);
    chunk->size = chunk->size32;
    return true;
}

qint64 ChunkReader::next(const Chunk &chunk) const
{
    const qint64 end = chunk.end();
    if (end == std::numeric_limits<qint64>::max())
        return end;
    if (m_style == Wave64)
        return end + ((8 - (end - chunk.pos) % 8) % 8);
    return end + qint64(chunk.size & 1u);
}

QByteArray ChunkReader::sizeBytes(quint32 value) const
{
    char bytes[4];
    if (m_style == Rifx)
        qToBigEndian(value, bytes);
    else
        qToLittleEndian(value, bytes);
    return QByteArray(bytes, 4);
}

qint64 ChunkReader::wholeChunksUntil(qint64 pos)
{
    for (int count = 0; pos < m_size; ++count) {
        Chunk chunk;
        if (count >= kMaxChunks || !read(pos, &chunk) || chunk.end() > m_size)
            return pos;
        pos = next(chunk);
    }
    return m_size;
}
