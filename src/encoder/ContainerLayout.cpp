#include "encoder/ContainerLayout.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace {

// Real files hold a few dozen chunks; a file of empty chunks must not keep a
// slow disk busy.
constexpr int kMaxChunks = 4096;
constexpr qint64 kChunkHeader = 8;
constexpr quint32 kUnfinishedSizes[] = {0u, 0xffffffffu};

class ChunkReader
{
public:
    ChunkReader(QIODevice &device, qint64 size, bool bigEndian) : m_device(device), m_size(size), m_bigEndian(bigEndian)
    {}

    bool header(qint64 pos, char id[4], quint32 *size)
    {
        if (pos < 0 || pos + kChunkHeader > m_size || !m_device.seek(pos))
            return false;
        char bytes[kChunkHeader];
        if (m_device.read(bytes, kChunkHeader) != kChunkHeader)
            return false;
        std::memcpy(id, bytes, 4);
        *size = m_bigEndian ? qFromBigEndian<quint32>(bytes + 4) : qFromLittleEndian<quint32>(bytes + 4);
        return true;
    }

    QByteArray sizeBytes(quint32 value) const
    {
        char bytes[4];
        if (m_bigEndian)
            qToBigEndian(value, bytes);
        else
            qToLittleEndian(value, bytes);
        return QByteArray(bytes, 4);
    }

    // True when everything from pos to the file's end is whole chunks: printable
    // identifiers and sizes that fit in the file (the last chunk may lack its
    // pad byte).
    bool wholeChunksFrom(qint64 pos)
    {
        for (int count = 0; pos < m_size; ++count) {
            char id[4];
            quint32 size = 0;
            if (count >= kMaxChunks || !header(pos, id, &size))
                return false;
            for (char c : id) {
                if (c < 0x20 || c > 0x7e)
                    return false;
            }
            const qint64 end = pos + kChunkHeader + qint64(size);
            if (end > m_size)
                return false;
            if (end == m_size)
                return true;
            pos = end + qint64(size & 1u);
        }
        return true;
    }

private:
    QIODevice &m_device;
    qint64 m_size;
    bool m_bigEndian;
};

} // namespace

ContainerLayout scanContainerLayout(QIODevice &device)
{
    ContainerLayout layout;
    layout.fileSize = device.size();
    char start[12];
    if (!device.seek(0) || device.read(start, 12) != 12)
        return layout;
    const auto is = [](const char *bytes, const char *text) { return std::memcmp(bytes, text, 4) == 0; };

    bool bigEndian = false;
    const char *dataId = "data";
    if ((is(start, "RIFF") || is(start, "RIFX")) && is(start + 8, "WAVE")) {
        layout.kind = ContainerLayout::Riff;
        bigEndian = is(start, "RIFX");
    } else if (is(start, "RF64") && is(start + 8, "WAVE")) {
        layout.kind = ContainerLayout::Rf64;
        return layout;
    } else if (is(start, "FORM") && (is(start + 8, "AIFF") || is(start + 8, "AIFC"))) {
        layout.kind = ContainerLayout::Aiff;
        bigEndian = true;
        dataId = "SSND";
    } else {
        return layout;
    }

    ChunkReader reader(device, layout.fileSize, bigEndian);
    qint64 pos = 12;
    char id[4];
    quint32 size = 0;
    for (int count = 0;; ++count) {
        if (count >= kMaxChunks || !reader.header(pos, id, &size)) {
            layout.trailingProblem = QStringLiteral("its chunks could not be followed to its audio");
            return layout;
        }
        if (std::memcmp(id, dataId, 4) == 0)
            break;
        pos += kChunkHeader + qint64(size) + qint64(size & 1u);
    }

    layout.dataFound = true;
    layout.dataHeader = pos;
    layout.declaredSize = size;
    const qint64 body = pos + kChunkHeader;
    const qint64 available = layout.fileSize - body;

    bool sizeUnfinished = false;
    for (quint32 marker : kUnfinishedSizes)
        sizeUnfinished = sizeUnfinished || size == marker;
    // A size of 0 followed by whole chunks is an empty data chunk, and
    // 0xFFFFFFFF can be a true size; otherwise a recorder stopped before it
    // wrote its sizes, and the audio runs to the end of the file.
    if (sizeUnfinished && available > 0 && qint64(size) != available && qint64(size) + 1 != available &&
        !(size == 0 && reader.wholeChunksFrom(body))) {
        layout.unfinished = true;
        const qint64 audio = qMin<qint64>(available, 0xffffffff);
        layout.dataEnd = body + audio;
        layout.patches.push_back({pos + 4, reader.sizeBytes(quint32(audio))});
        layout.patches.push_back({4, reader.sizeBytes(quint32(qMin<qint64>(layout.fileSize - 8, 0xffffffff)))});
        if (audio < available)
            layout.trailingProblem = QStringLiteral("it holds more audio than a data chunk can declare");
        return layout;
    }

    const qint64 end = body + qint64(size);
    layout.dataEnd = qMin(end, layout.fileSize);
    const qint64 next = end + qint64(size & 1u);
    if (next < layout.fileSize && !reader.wholeChunksFrom(next))
        layout.trailingProblem = QStringLiteral("its data chunk declares %1 bytes, and the %2 bytes after it are not "
                                                "chunks")
                                     .arg(size)
                                     .arg(layout.fileSize - next);
    return layout;
}
