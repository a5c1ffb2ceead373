#include "audio/WaveHeader.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr qint32 kInt32Max = std::numeric_limits<qint32>::max();
constexpr qint32 kInt32Min = std::numeric_limits<qint32>::min();

// The standard wave format header; only its first 18 bytes are ever read.
constexpr int kFormatRecordSize = 18;
constexpr int kChunkHeaderSize = 8;
constexpr int kFormTypeSize = 4;

struct ChunkHeader
{
    char id[4];
    quint32 size;
    qint64 start; // file position of the identifier
};

// Where the chunk after this one starts: its size rounded up to even, past the
// 8-byte header. 64-bit arithmetic, so a size of 0xFFFFFFFF cannot wrap, and
// every step moves on by at least 8 bytes.
qint64 nextChunkStart(const ChunkHeader &chunk)
{
    return chunk.start + kChunkHeaderSize + qint64(chunk.size) + qint64(chunk.size & 1u);
}

// The device's chunk headers, read one at a time. Chunks that do not match are
// passed by seeking to the next header; nothing but the header is read.
class ChunkWalker
{
public:
    explicit ChunkWalker(QIODevice &device) : m_device(device), m_deviceSize(device.size()) {}

    // Looks for a chunk named id whose header starts at or after pos and ends at
    // or before limit (and before the device's end). On success pos is left at
    // the found chunk's start.
    bool find(qint64 &pos, qint64 limit, const char *id, ChunkHeader *found)
    {
        const qint64 end = qMin(limit, m_deviceSize);
        while (pos + kChunkHeaderSize <= end) {
            if (++m_headersRead > kMaxChunkHeaders)
                return false;
            ChunkHeader chunk;
            if (!readHeaderAt(pos, &chunk))
                return false;
            if (std::memcmp(chunk.id, id, 4) == 0) {
                *found = chunk;
                return true;
            }
            pos = nextChunkStart(chunk);
        }
        return false;
    }

    // Reads exactly len bytes at pos, or fewer when the device ends first.
    qint64 readAt(qint64 pos, char *data, qint64 len)
    {
        if (len <= 0 || !seekTo(pos))
            return 0;
        return qMax<qint64>(0, m_device.read(data, len));
    }

private:
    bool seekTo(qint64 pos) { return m_device.pos() == pos || m_device.seek(pos); }

    bool readHeaderAt(qint64 pos, ChunkHeader *chunk)
    {
        uchar raw[kChunkHeaderSize];
        if (readAt(pos, reinterpret_cast<char *>(raw), kChunkHeaderSize) != kChunkHeaderSize)
            return false;
        std::memcpy(chunk->id, raw, 4);
        chunk->size = qFromLittleEndian<quint32>(raw + 4);
        chunk->start = pos;
        return true;
    }

    QIODevice &m_device;
    const qint64 m_deviceSize;
    int m_headersRead = 0;
};

} // namespace

std::optional<WaveHeader> readWaveHeader(QIODevice &device)
{
    if (!device.isOpen() || !device.isReadable() || device.isSequential())
        return std::nullopt;
    ChunkWalker walker(device);

    // The first top-level "RIFF" chunk, whatever its form type; other chunks
    // before it are passed over.
    qint64 pos = 0;
    ChunkHeader riff;
    if (!walker.find(pos, std::numeric_limits<qint64>::max(), "RIFF", &riff))
        return std::nullopt;
    char formType[kFormTypeSize];
    if (walker.readAt(riff.start + kChunkHeaderSize, formType, kFormTypeSize) != kFormTypeSize)
        return std::nullopt;
    // Sub-chunks must lie inside the end that the RIFF chunk declares.
    const qint64 riffEnd = riff.start + kChunkHeaderSize + qint64(riff.size);

    pos = riff.start + kChunkHeaderSize + kFormTypeSize;
    ChunkHeader format;
    if (!walker.find(pos, riffEnd, "fmt ", &format))
        return std::nullopt;

    // A cleared record, so a short format chunk leaves the missing fields 0.
    uchar record[kFormatRecordSize] = {};
    walker.readAt(format.start + kChunkHeaderSize, reinterpret_cast<char *>(record),
                  qMin<qint64>(format.size, kFormatRecordSize));

    // "data" is looked for only after the format chunk.
    pos = nextChunkStart(format);
    ChunkHeader data;
    if (!walker.find(pos, riffEnd, "data", &data))
        return std::nullopt;

    WaveHeader header;
    header.samplesPerSec = qFromLittleEndian<quint32>(record + 4);
    header.avgBytesPerSec = qFromLittleEndian<quint32>(record + 8);
    header.dataSize = data.size;
    return header;
}

WaveFacts waveFactsOf(const WaveHeader &header)
{
    const auto toInt32 = [](quint32 value) { return value > quint32(kInt32Max) ? kInt32Max : qint32(value); };
    WaveFacts facts;
    facts.wavFileSize = toInt32(header.dataSize);
    facts.wavBitRate = toInt32(header.samplesPerSec);
    // Unsigned division of the real 32-bit size; a zero byte rate has no length.
    facts.wavSeconds = header.avgBytesPerSec == 0 ? 0 : toInt32(header.dataSize / header.avgBytesPerSec);
    return facts;
}

qint32 mp3SizeEstimate(qint32 encRate, qint32 seconds)
{
    // The product of two 32-bit values fits 64 bits; C++ division truncates toward zero.
    const qint64 estimate = qint64(encRate) * qint64(seconds) / 8;
    return qint32(std::clamp<qint64>(estimate, kInt32Min, kInt32Max));
}
