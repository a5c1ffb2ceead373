// The walk of an AIFF or AIFC file's chunks: its COMM chunk (channels, frames,
// sample size, compression) and its SSND chunk (the audio, after an offset).

#include "encoder/ChunkReader.h"
#include "encoder/ContainerWalks.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// The parts of the first usable COMM chunk that the walk needs.
struct Common
{
    bool found = false;
    quint16 channels = 0;
    quint32 frames = 0;
    quint16 bits = 0;
    char compression[5] = "NONE"; // AIFC's compression type; AIFF is uncompressed
};

// Reads the COMM body: channels in 2 bytes, the frame count in 4, the sample size in 2, then the
// sample rate, which is not read here; AIFC adds a 4-byte compression type at offset 18, so 22
// bytes are read instead of 18. A chunk that is too short or cannot be read leaves found false, so
// a later COMM chunk can still be used.
Common readCommon(ChunkReader &reader, const ChunkReader::Chunk &chunk, bool aifc)
{
    Common common;
    // Zeroed, so bytes that are not read stay 0.
    char body[22] = {};
    const qint64 count = aifc ? 22 : 18;
    if (chunk.size < quint64(count) || !reader.bytes(chunk.body, body, count))
        return common;
    common.found = true;
    common.channels = qFromBigEndian<quint16>(body);
    common.frames = qFromBigEndian<quint32>(body + 2);
    common.bits = qFromBigEndian<quint16>(body + 6);
    if (aifc)
        std::memcpy(common.compression, body + 18, 4);
    return common;
}

// Bytes of one frame for the uncompressed sample types; 0 for compressed ones,
// whose frames cannot be counted from the bytes.
qint64 frameBytes(const Common &common)
{
    // Compares the four type bytes exactly, so case matters: "fl32" and "FL32" are listed
    // separately.
    const auto is = [&](const char *type) { return std::memcmp(common.compression, type, 4) == 0; };
    qint64 sample = 0;
    // Sample sizes round up to whole bytes: 12 bits gives 2 bytes and 24 gives 3. A type not
    // listed gives 0, so the result is 0 whatever the channel count; 16-bit stereo gives 2 x 2 =
    // 4.
    if (is("NONE") || is("twos") || is("sowt") || is("raw "))
        sample = (common.bits + 7) / 8;
    else if (is("fl32") || is("FL32") || is("in32") || is("23ni"))
        sample = 4;
    else if (is("fl64") || is("FL64"))
        sample = 8;
    else if (is("in24") || is("42ni"))
        sample = 3;
    else if (is("ulaw") || is("ULAW") || is("alaw") || is("ALAW"))
        sample = 1;
    return sample * common.channels;
}

} // namespace

// Walks the chunks that follow the 12-byte FORM header at layout.headerAt. It records in layout
// where the SSND audio starts and ends, the chunk's declared size and the frame count, and sets
// layout.problem when the file's layout does not add up.
void walkAiffLayout(QIODevice &device, ContainerLayout &layout)
{
    // Rifx mode, as AIFF chunk sizes are big-endian.
    ChunkReader reader(device, layout.fileSize, ChunkReader::Rifx);
    const qint64 fileSize = layout.fileSize;
    char form[4];
    // The form type sits at offset 8 of the FORM header; any value other than "AIFC", or a failed
    // read, is treated as plain AIFF.
    const bool aifc = reader.bytes(layout.headerAt + 8, form, 4) && std::memcmp(form, "AIFC", 4) == 0;

    Common common;
    quint32 offset = 0;
    // Names the last good element, for the message used when the bytes that follow are not chunks.
    QString previous = QStringLiteral("its FORM header");
    bool previousIsData = false;
    qint64 pos = layout.headerAt + 12;
    // The walk stops at the end of the file, at kMaxChunks chunks, or at the first problem.
    for (int count = 0; pos < fileSize; ++count) {
        ChunkReader::Chunk chunk;
        const bool fits = count < kMaxChunks && reader.read(pos, &chunk);
        if (!fits) {
            // When the previous chunk was SSND, its declared size is the likely cause, so the
            // message names it.
            layout.problem = previousIsData ? QStringLiteral("its SSND chunk declares %1 bytes, and the %2 bytes after "
                                                             "it are not chunks")
                                                  .arg(layout.declaredSize)
                                                  .arg(fileSize - pos)
                                            : bytesAreNotChunks(previous, fileSize - pos);
            break;
        }
        // Only one SSND chunk is accepted; a second one is reported with its position.
        if (chunk.is("SSND") && layout.dataFound) {
            layout.problem = secondAudioChunk("SSND", pos);
            break;
        }
        const bool isData = chunk.is("SSND");
        // Only the first usable COMM chunk counts; later ones are passed over as ordinary chunks.
        if (chunk.is("COMM") && !common.found) {
            common = readCommon(reader, chunk, aifc);
        } else if (isData) {
            layout.dataFound = true;
            layout.dataHeader = pos;
            layout.declaredSize = chunk.size;
            char header[4] = {};
            if (chunk.size >= 4 && reader.bytes(chunk.body, header, 4))
                offset = qFromBigEndian<quint32>(header);
            // The audio follows the 8-byte SSND header, made of offset and block size, plus
            // offset, clamped to the file: a body at 54 with offset 0 starts at 62.
            layout.dataStart = std::min(chunk.body + 8 + qint64(offset), fileSize);
            // The audio ends at the chunk's end or at the end of the file, whichever comes first.
            layout.dataEnd = std::min(chunk.end(), fileSize);
            // As in a WAV file: 0 or 0xFFFFFFFF followed by bytes that are not
            // chunks is a recording that was never finished.
            if (takeUnfinishedRecording(reader, chunk, layout, "an SSND chunk"))
                break;
        }
        // A chunk that runs past the end of the file is reported with the bytes it actually has
        // after its header.
        if (chunk.end() > fileSize) {
            layout.problem = chunkRunsPastEnd(chunk.id, chunk.size, fileSize - chunk.body);
            break;
        }
        previous = QStringLiteral("its '%1' chunk").arg(QString::fromLatin1(chunk.id));
        previousIsData = isData;
        // Moves on to the position after the chunk, as ChunkReader computes it.
        pos = reader.next(chunk);
    }

    // Both COMM and SSND are required; a problem already found is kept in place of this message.
    if (!layout.dataFound || !common.found) {
        if (layout.problem.isEmpty())
            layout.problem =
                layout.dataFound ? QStringLiteral("it has no COMM chunk") : QStringLiteral("it has no SSND chunk");
        return;
    }
    // An unfinished recording's FORM size is the one the walk patched.
    char size[4];
    // The FORM size plus its 8-byte header should match the end of the walk; this check is skipped
    // when the recording is unfinished.
    if (layout.problem.isEmpty() && !layout.unfinished && reader.bytes(layout.headerAt + 4, size, 4))
        layout.problem = containerSizeProblem(layout, quint64(qFromBigEndian<quint32>(size)) + 8, pos);
    const qint64 bytesPerFrame = frameBytes(common);
    const qint64 soundHeader = 8 + qint64(offset);
    QString problem;
    if (bytesPerFrame == 0) {
        problem = QStringLiteral("its audio is compressed as '%1', and the frames its SSND chunk holds cannot be "
                                 "counted")
                      .arg(QString::fromLatin1(common.compression));
        // Compressed audio: the COMM count is taken as it stands, or -1 when the recording is
        // unfinished and that count cannot be trusted.
        layout.declaredFrames = layout.unfinished ? -1 : qint64(common.frames);
    } else if (layout.unfinished) {
        // An unfinished recording is counted from the bytes actually there: 4000 bytes at 4 bytes
        // per frame give 1000 frames.
        layout.declaredFrames = std::max<qint64>(0, layout.dataEnd - layout.dataStart) / bytesPerFrame;
    } else {
        layout.declaredFrames = common.frames;
        // An offset that reaches past the chunk leaves no audio to count.
        if (quint64(soundHeader) > layout.declaredSize) {
            problem = QStringLiteral("its SSND chunk's audio offset of %1 bytes points past the chunk's end (%2 bytes "
                                     "after the offset field)")
                          .arg(offset)
                          .arg(qint64(layout.declaredSize) - 4);
        } else {
            // Frames the chunk holds after its 8-byte header and offset: a declared size of 4008
            // with offset 0 and 4 bytes per frame gives 1000.
            const qint64 held = qint64(layout.declaredSize - quint64(soundHeader)) / bytesPerFrame;
            layout.countInDoubt = held != layout.declaredFrames;
            if (layout.countInDoubt)
                problem = QStringLiteral("its COMM chunk declares %1 frames, and its SSND chunk holds %2")
                              .arg(common.frames)
                              .arg(held);
        }
    }
    // A problem found in the chunk walk takes precedence over the frame-count check.
    if (layout.problem.isEmpty())
        layout.problem = problem;
}
