// The walk of a WAVE file's chunks: RIFF, RIFX, RF64 (64-bit sizes in its ds64
// chunk) and Sony Wave64 (GUID ids, 64-bit sizes, 8-byte alignment). They share
// the WAVE format, fact and data chunks.

#include "encoder/ChunkReader.h"
#include "encoder/ContainerWalks.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr quint16 kTagPcm = 0x0001;
constexpr quint16 kTagMsAdpcm = 0x0002;
constexpr quint16 kTagFloat = 0x0003;
constexpr quint16 kTagAlaw = 0x0006;
constexpr quint16 kTagMulaw = 0x0007;
constexpr quint16 kTagImaAdpcm = 0x0011;
constexpr quint16 kTagGsm610 = 0x0031;
constexpr quint16 kTagExtensible = 0xfffe;
constexpr int kGsm610FramesPerBlock = 320;
// A 64-bit data size counts more frames than a signed count holds; no file does.
constexpr qint64 kMaxFrames = std::numeric_limits<qint64>::max();

// The facts of a "fmt " chunk the walk needs.
struct WaveFormat
{
    bool found = false;
    quint16 tag = 0; // an extensible format's sub-format
    quint16 channels = 0;
    quint16 blockAlign = 0;
    quint16 bits = 0;
    quint16 framesPerBlock = 0; // block-coded formats: wSamplesPerBlock
};

WaveFormat readFormat(ChunkReader &reader, const ChunkReader::Chunk &chunk, bool bigEndian)
{
    const auto u16 = [bigEndian](const char *bytes) {
        return bigEndian ? qFromBigEndian<quint16>(bytes) : qFromLittleEndian<quint16>(bytes);
    };
    WaveFormat format;
    char body[40] = {};
    const qint64 count = qint64(std::min<quint64>(chunk.size, sizeof body));
    if (count < 16 || !reader.bytes(chunk.body, body, count))
        return format;
    format.found = true;
    format.tag = u16(body);
    format.channels = u16(body + 2);
    format.blockAlign = u16(body + 12);
    format.bits = u16(body + 14);
    if (count >= 20)
        format.framesPerBlock = u16(body + 18);
    // WAVE_FORMAT_EXTENSIBLE: the sub-format GUID begins with the format tag.
    if (format.tag == kTagExtensible && count >= 26)
        format.tag = u16(body + 24);
    return format;
}

bool isFixedFrame(quint16 tag)
{
    return tag == kTagPcm || tag == kTagFloat || tag == kTagAlaw || tag == kTagMulaw;
}

bool isBlockCoded(quint16 tag)
{
    return tag == kTagMsAdpcm || tag == kTagImaAdpcm || tag == kTagGsm610;
}

// Frames the data declares, and for block-coded audio whether its blocks hold
// them: a last block cut short, or a fact chunk that does not fit the blocks,
// is a problem (libsndfile decodes a cut block as a whole one).
qint64 declaredFrames(const WaveFormat &format, quint64 bytes, qint64 fact, QString *problem, bool *inDoubt)
{
    if (!format.found)
        return -1;
    if (isFixedFrame(format.tag)) {
        const quint64 frameBytes =
            format.blockAlign ? format.blockAlign : quint64(format.channels) * ((format.bits + 7u) / 8u);
        // Less than one frame left over is a cut-off frame, not audio.
        return frameBytes ? qint64(std::min<quint64>(bytes / frameBytes, quint64(kMaxFrames))) : -1;
    }
    const quint64 perBlock =
        format.framesPerBlock ? format.framesPerBlock : (format.tag == kTagGsm610 ? kGsm610FramesPerBlock : 0);
    if (!isBlockCoded(format.tag) || perBlock == 0 || format.blockAlign == 0)
        return fact;
    const quint64 blocks = bytes / format.blockAlign;
    const quint64 rest = bytes % format.blockAlign;
    if (rest != 0) {
        *problem = QStringLiteral("its last block of audio is cut short: %1 of the %2 bytes a block takes")
                       .arg(rest)
                       .arg(format.blockAlign);
        return fact >= 0 ? fact : qint64(std::min<quint64>(blocks * perBlock, quint64(kMaxFrames)));
    }
    if (fact < 0)
        return qint64(std::min<quint64>(blocks * perBlock, quint64(kMaxFrames)));
    // The last block is padded: the fact chunk says where in it the audio ends.
    *inDoubt = quint64(fact) > blocks * perBlock || (blocks > 0 && quint64(fact) <= (blocks - 1) * perBlock);
    if (*inDoubt)
        *problem = QStringLiteral("its fact chunk declares %1 frames, and its %2 bytes of audio hold %3 blocks of %4 "
                                  "frames")
                       .arg(fact)
                       .arg(bytes)
                       .arg(blocks)
                       .arg(perBlock);
    return fact;
}

QString afterChunk(const ChunkReader::Chunk &chunk)
{
    return QStringLiteral("its '%1' chunk").arg(QString::fromLatin1(chunk.id));
}

} // namespace

void walkWaveLayout(QIODevice &device, ContainerLayout &layout)
{
    const bool wave64 = layout.kind == ContainerLayout::Wave64;
    const bool rf64 = layout.kind == ContainerLayout::Rf64;
    const ChunkReader::Style style = wave64                                          ? ChunkReader::Wave64
                                     : layout.containerName == QLatin1String("RIFX") ? ChunkReader::Rifx
                                                                                     : ChunkReader::Riff;
    ChunkReader reader(device, layout.fileSize, style);
    const qint64 fileSize = layout.fileSize;

    WaveFormat format;
    qint64 fact = -1;
    bool haveDs64 = false;
    quint64 ds64Riff = 0, ds64Data = 0, ds64Frames = 0;
    // How the reasons name the data's size, and what the walk last passed.
    QString dataSizeText;
    QString previous = QStringLiteral("its %1 header").arg(layout.containerName);
    bool previousIsData = false;

    qint64 pos = layout.headerAt + (wave64 ? 40 : 12);
    for (int count = 0; pos < fileSize; ++count) {
        ChunkReader::Chunk chunk;
        if (count >= kMaxChunks || !reader.read(pos, &chunk)) {
            layout.problem = previousIsData ? QStringLiteral("%1, and the %2 bytes after it are not chunks")
                                                  .arg(dataSizeText)
                                                  .arg(fileSize - pos)
                                            : bytesAreNotChunks(previous, fileSize - pos);
            break;
        }
        if (chunk.is("data") && layout.dataFound) {
            layout.problem = secondAudioChunk("data", pos);
            break;
        }
        const bool isData = chunk.is("data");
        if (rf64 && isData && chunk.size32 == 0xffffffffu) {
            if (!haveDs64) {
                layout.problem = QStringLiteral("its data chunk's size is in a ds64 chunk it does not have");
                break;
            }
            chunk.size = ds64Data;
            dataSizeText = QStringLiteral("its ds64 chunk declares %1 bytes of data").arg(ds64Data);
        } else if (isData) {
            dataSizeText = QStringLiteral("its data chunk declares %1 bytes").arg(chunk.size);
        }

        if (chunk.is("fmt ") && !format.found) {
            format = readFormat(reader, chunk, style == ChunkReader::Rifx);
        } else if (chunk.is("fact") && chunk.size >= 4 && fact < 0) {
            char value[4];
            if (reader.bytes(chunk.body, value, 4))
                fact = style == ChunkReader::Rifx ? qFromBigEndian<quint32>(value) : qFromLittleEndian<quint32>(value);
        } else if (rf64 && chunk.is("ds64") && chunk.size >= 24 && !haveDs64) {
            char sizes[24];
            if (reader.bytes(chunk.body, sizes, 24)) {
                haveDs64 = true;
                ds64Riff = qFromLittleEndian<quint64>(sizes);
                ds64Data = qFromLittleEndian<quint64>(sizes + 8);
                ds64Frames = qFromLittleEndian<quint64>(sizes + 16);
            }
        } else if (isData) {
            layout.dataFound = true;
            layout.dataHeader = pos;
            layout.declaredSize = chunk.size;
            layout.dataStart = chunk.body;
            layout.dataEnd = std::min(chunk.end(), fileSize);
            // RF64 and Wave64 sizes are 64-bit and stay as they are.
            if (!rf64 && !wave64 && takeUnfinishedRecording(reader, chunk, layout, "a data chunk"))
                break;
        }

        if (chunk.end() > fileSize) {
            if (isData)
                layout.problem = QStringLiteral("%1, and the file ends %2 bytes into it")
                                     .arg(dataSizeText)
                                     .arg(fileSize - chunk.body);
            else if (chunk.is("????")) // a Wave64 GUID of no WAVE chunk: garbage as likely as a chunk
                layout.problem = previousIsData ? QStringLiteral("%1, and the %2 bytes after it are not chunks")
                                                      .arg(dataSizeText)
                                                      .arg(fileSize - pos)
                                                : bytesAreNotChunks(previous, fileSize - pos);
            else
                layout.problem = chunkRunsPastEnd(chunk.id, chunk.size, fileSize - chunk.body);
            break;
        }
        previous = afterChunk(chunk);
        previousIsData = isData;
        pos = reader.next(chunk);
    }

    if (!layout.dataFound) {
        if (layout.problem.isEmpty())
            layout.problem = QStringLiteral("it has no data chunk");
        return;
    }
    // RF64's own size is a placeholder (its ds64 chunk is checked below), and
    // an unfinished recording's sizes are the ones the walk patched.
    if (layout.problem.isEmpty() && !rf64 && !layout.unfinished) {
        char size[8];
        if (wave64 && reader.bytes(layout.headerAt + 16, size, 8))
            layout.problem = containerSizeProblem(layout, qFromLittleEndian<quint64>(size), pos);
        else if (!wave64 && reader.bytes(layout.headerAt + 4, size, 4))
            layout.problem = containerSizeProblem(
                layout,
                quint64(style == ChunkReader::Rifx ? qFromBigEndian<quint32>(size) : qFromLittleEndian<quint32>(size)) +
                    8,
                pos);
    }
    const quint64 bytes = layout.unfinished ? quint64(layout.dataEnd - layout.dataStart) : layout.declaredSize;
    QString blockProblem;
    layout.declaredFrames = declaredFrames(format, bytes, fact, &blockProblem, &layout.countInDoubt);
    if (layout.problem.isEmpty())
        layout.problem = blockProblem;
    if (!rf64 || !layout.problem.isEmpty())
        return;
    // RF64 keeps its true sizes in ds64; stale or zero ones do not account for the file.
    const qint64 afterHeader = fileSize - layout.headerAt - 8;
    if (ds64Riff != quint64(afterHeader) && ds64Riff + 1 != quint64(afterHeader))
        layout.problem = QStringLiteral("its ds64 chunk declares %1 bytes after the RF64 header, and the file holds %2")
                             .arg(ds64Riff)
                             .arg(afterHeader);
    else if (ds64Frames != 0 && isFixedFrame(format.tag) && qint64(ds64Frames) != layout.declaredFrames)
        layout.problem = QStringLiteral("its ds64 chunk declares %1 frames, and its data chunk holds %2")
                             .arg(ds64Frames)
                             .arg(layout.declaredFrames);
}
