// Finds the container's header (at the first byte, or after an ID3v2 tag or
// zeros) and hands the file to the walk of its family (ContainerWalks.h).

#include "encoder/ContainerLayout.h"

#include "encoder/ContainerWalks.h"
#include "encoder/Mp3Frames.h"

#include <QIODevice>
#include <QStringList>

#include <cstring>

namespace {

// Zeros before a header are looked through this far; a longer run of zeros is
// taken for what it is, not for a lead-in.
constexpr qint64 kMaxLeadingZeros = 1 << 20;

bool is(const char *bytes, const char *text)
{
    return std::memcmp(bytes, text, 4) == 0;
}

// Recognises a container header in the 16 bytes at start.
bool recognise(const char *start, qint64 available, ContainerLayout &layout)
{
    // Sony Wave64: the GUIDs of "riff" and "wave".
    static const char riffGuid[16] = {'r',    'i',    'f',    'f',    '\x2e', '\x91', '\xcf', '\x11',
                                      '\xa5', '\xd6', '\x28', '\xdb', '\x04', '\xc1', '\x00', '\x00'};
    if (available >= 4 && is(start, "fLaC")) {
        layout.kind = ContainerLayout::Flac;
        layout.containerName = QStringLiteral("FLAC");
        return true;
    }
    if (available >= 4 && is(start, "OggS")) {
        layout.kind = ContainerLayout::Ogg;
        layout.containerName = QStringLiteral("Ogg");
        return true;
    }
    if (available < 12)
        return false;
    if ((is(start, "RIFF") || is(start, "RIFX") || is(start, "RF64")) && is(start + 8, "WAVE")) {
        layout.kind = is(start, "RF64") ? ContainerLayout::Rf64 : ContainerLayout::Riff;
        layout.containerName = QString::fromLatin1(start, 4);
        return true;
    }
    if (is(start, "FORM") && (is(start + 8, "AIFF") || is(start + 8, "AIFC"))) {
        layout.kind = ContainerLayout::Aiff;
        layout.containerName = QStringLiteral("FORM");
        return true;
    }
    if (available >= 16 && std::memcmp(start, riffGuid, 16) == 0) {
        layout.kind = ContainerLayout::Wave64;
        layout.containerName = QStringLiteral("Wave64");
        return true;
    }
    return false;
}

// Where the zeros starting at pos end (pos itself when there are none).
qint64 skipZeros(QIODevice &device, qint64 pos, qint64 fileSize)
{
    const qint64 limit = qMin(fileSize, pos + kMaxLeadingZeros);
    char block[4096];
    while (pos < limit && device.seek(pos)) {
        const qint64 got = device.read(block, qMin<qint64>(sizeof block, limit - pos));
        if (got <= 0)
            break;
        for (qint64 i = 0; i < got; ++i) {
            if (block[i] != 0)
                return pos + i;
        }
        pos += got;
    }
    return pos;
}

} // namespace

QString chunkRunsPastEnd(const char *id, quint64 declared, qint64 present)
{
    return QStringLiteral("its '%1' chunk declares %2 bytes, and the file ends %3 bytes into it")
        .arg(QString::fromLatin1(id, 4))
        .arg(declared)
        .arg(present);
}

QString bytesAreNotChunks(const QString &after, qint64 count)
{
    return QStringLiteral("the %1 bytes after %2 are not chunks").arg(count).arg(after);
}

QString containerSizeProblem(const ContainerLayout &layout, quint64 declared, qint64 walkedEnd)
{
    const qint64 held = layout.fileSize - layout.headerAt;
    if (declared == quint64(held) || declared == quint64(walkedEnd - layout.headerAt))
        return QString();
    return QStringLiteral("its %1 header declares %2 bytes, and the file holds %3")
        .arg(layout.containerName)
        .arg(declared)
        .arg(held);
}

QString secondAudioChunk(const char *name, qint64 pos)
{
    return QStringLiteral("it has a second %1 chunk at byte %2").arg(QString::fromLatin1(name)).arg(pos);
}

bool takeUnfinishedRecording(ChunkReader &reader, const ChunkReader::Chunk &chunk, ContainerLayout &layout,
                             const char *chunkName)
{
    const qint64 fileSize = layout.fileSize;
    const qint64 available = fileSize - chunk.body;
    const quint32 size = chunk.size32;
    if ((size != 0 && size != 0xffffffffu) || available <= 0 || qint64(size) == available ||
        qint64(size) + 1 == available || (size == 0 && reader.wholeChunksUntil(chunk.body) == fileSize))
        return false;
    layout.unfinished = true;
    const qint64 audio = std::min<qint64>(available, 0xffffffff);
    layout.dataEnd = chunk.body + audio;
    layout.patches.push_back({chunk.pos + 4, reader.sizeBytes(quint32(audio))});
    layout.patches.push_back(
        {layout.headerAt + 4, reader.sizeBytes(quint32(std::min<qint64>(fileSize - layout.headerAt - 8, 0xffffffff)))});
    if (audio < available)
        layout.problem = QStringLiteral("it holds more audio than %1 can declare").arg(QString::fromLatin1(chunkName));
    return true;
}

ContainerLayout scanContainerLayout(QIODevice &device)
{
    ContainerLayout layout;
    layout.fileSize = device.size();

    // Bytes that are not audio may stand before the header: ID3v2 tags (which
    // libsndfile skips), zeros (which it does not).
    qint64 pos = 0;
    QStringList lead;
    for (qint64 tag; pos < layout.fileSize && (tag = id3v2TagSize(device, pos)) > 0; pos += tag) {
        if (lead.isEmpty())
            lead << QStringLiteral("an ID3v2 tag");
    }
    const qint64 zerosEnd = skipZeros(device, pos, layout.fileSize);
    if (zerosEnd > pos)
        lead << QStringLiteral("zeros");
    pos = zerosEnd;

    char start[16] = {};
    const qint64 got = device.seek(pos) ? device.read(start, sizeof start) : -1;
    if (got < 4 || !recognise(start, got, layout)) {
        ContainerLayout headerless;
        headerless.fileSize = layout.fileSize;
        return headerless;
    }
    layout.headerAt = pos;
    layout.leadingBytes = lead.join(QStringLiteral(" and "));

    switch (layout.kind) {
    case ContainerLayout::Riff:
    case ContainerLayout::Rf64:
    case ContainerLayout::Wave64:
        walkWaveLayout(device, layout);
        break;
    case ContainerLayout::Aiff:
        walkAiffLayout(device, layout);
        break;
    case ContainerLayout::Flac:
        walkFlacLayout(device, layout);
        break;
    case ContainerLayout::Ogg:
        walkOggLayout(device, layout);
        break;
    case ContainerLayout::Headerless:
        break;
    }
    return layout;
}
