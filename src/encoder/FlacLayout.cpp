// A native FLAC stream: its metadata blocks, how many frames its STREAMINFO
// says it holds (0 when the encoder did not know), and its last frame, which
// must end at the file's last byte. libsndfile decodes the frames; this is what
// they are checked against.
//
// The last frame is found by hand: libsndfile does not tell where the frames
// it decoded end, and it reads in blocks, so bytes after the last frame are
// only noticed by the reading when they are many.

#include "encoder/ContainerWalks.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace {

// How far back from the end the last frame is looked for when STREAMINFO does
// not give the largest frame's size.
constexpr qint64 kUnknownFrameReach = 1 << 20;

// STREAMINFO facts the frames are checked against.
struct StreamInfo
{
    quint32 minBlockSize = 0;
    quint32 maxFrameSize = 0; // 0: not known
    quint64 totalSamples = 0; // 0: not known
};

// The CRC-8 of a FLAC frame header (polynomial 0x07).
quint8 crc8(const uchar *bytes, qint64 count)
{
    quint8 crc = 0;
    for (qint64 i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = quint8((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// The CRC-16 of a whole FLAC frame (polynomial 0x8005, most significant bit
// first), a byte at a time.
quint16 crc16Step(quint16 crc, uchar byte)
{
    static const std::array<quint16, 256> table = [] {
        std::array<quint16, 256> t{};
        for (int n = 0; n < 256; ++n) {
            quint16 value = quint16(n << 8);
            for (int bit = 0; bit < 8; ++bit)
                value = quint16((value & 0x8000) ? (value << 1) ^ 0x8005 : value << 1);
            t[size_t(n)] = value;
        }
        return t;
    }();
    return quint16((crc << 8) ^ table[size_t((crc >> 8) ^ byte)]);
}

// A frame header at bytes: its length, its first sample and its block size.
struct FrameHeader
{
    qint64 length = 0;
    quint64 firstSample = 0;
    quint32 blockSize = 0;
};

// Reads the frame header at bytes (count bytes available); false when they
// are no valid header (no sync code, a reserved value, a wrong CRC-8).
bool readFrameHeader(const uchar *bytes, qint64 count, const StreamInfo &info, FrameHeader *header)
{
    if (count < 6 || bytes[0] != 0xff || (bytes[1] & 0xfe) != 0xf8)
        return false;
    const bool variable = bytes[1] & 1;
    const int sizeCode = bytes[2] >> 4, rateCode = bytes[2] & 0x0f;
    const int channelCode = bytes[3] >> 4, depthCode = (bytes[3] >> 1) & 7;
    if (sizeCode == 0 || rateCode == 15 || channelCode > 10 || depthCode == 3 || (bytes[3] & 1))
        return false;

    // The frame or sample number, coded as UTF-8 codes a character (up to
    // seven bytes for 36 bits).
    qint64 at = 4;
    const uchar lead = bytes[at++];
    int more = 0;
    quint64 number = lead;
    if (lead >= 0x80) {
        while (more < 7 && (lead & (0x40 >> more)))
            ++more;
        if (more == 0 || more > 6)
            return false;
        number = lead & (0x3f >> more);
    }
    if (!variable && more > 5)
        return false;
    for (int i = 0; i < more; ++i, ++at) {
        if (at >= count || (bytes[at] & 0xc0) != 0x80)
            return false;
        number = (number << 6) | (bytes[at] & 0x3f);
    }

    quint32 blockSize = 0;
    if (sizeCode == 1)
        blockSize = 192;
    else if (sizeCode <= 5)
        blockSize = 576u << (sizeCode - 2);
    else if (sizeCode >= 8)
        blockSize = 256u << (sizeCode - 8);
    const int sizeBytes = sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0;
    const int rateBytes = rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    if (at + sizeBytes + rateBytes >= count)
        return false;
    if (sizeBytes == 1)
        blockSize = bytes[at] + 1u;
    else if (sizeBytes == 2)
        blockSize = qFromBigEndian<quint16>(bytes + at) + 1u;
    at += sizeBytes + rateBytes;
    if (crc8(bytes, at) != bytes[at])
        return false;

    header->length = at + 1;
    // A stream of fixed-size blocks numbers its frames; one of variable-size
    // blocks numbers its first samples.
    header->firstSample = variable ? number : number * info.minBlockSize;
    header->blockSize = blockSize;
    return true;
}

// Finds the stream's last frame (the one whose samples end at STREAMINFO's
// total) in the last bytes of the file and checks it ends at the file's end:
// the bytes after its header up to the file's last two are covered by the
// CRC-16 in those two. Empty when it does, else why not.
QString lastFrameProblem(QIODevice &device, const ContainerLayout &layout, const StreamInfo &info)
{
    const qint64 fileSize = layout.fileSize;
    const qint64 window = info.maxFrameSize ? qint64(info.maxFrameSize) : kUnknownFrameReach;
    // Looked for further back than a frame can be long, so trailing bytes can
    // be counted.
    const qint64 reach = std::min(fileSize - layout.dataStart, std::max(window, kUnknownFrameReach));
    const qint64 tailAt = fileSize - reach;
    QByteArray tail(reach, Qt::Uninitialized);
    if (!device.seek(tailAt) || device.read(tail.data(), reach) != reach)
        return QStringLiteral("its last frame could not be read");
    const uchar *bytes = reinterpret_cast<const uchar *>(tail.constData());

    for (qint64 p = reach - 6; p >= 0; --p) {
        FrameHeader header;
        if (bytes[p] != 0xff || !readFrameHeader(bytes + p, reach - p, info, &header) ||
            header.firstSample + header.blockSize != info.totalSamples)
            continue;
        // The frame ends where the CRC-16 of its bytes so far stands in the
        // next two. It must hold at the file's end; for telling how many
        // bytes follow it otherwise, its first such place is taken.
        quint16 crc = 0;
        qint64 end = -1;
        for (qint64 k = p; k + 2 <= reach; ++k) {
            if (k >= p + header.length && crc == qFromBigEndian<quint16>(bytes + k) && (end < 0 || k + 2 == reach))
                end = k + 2;
            crc = crc16Step(crc, bytes[k]);
        }
        if (end == reach && reach - p <= window)
            return QString();
        if (end == reach)
            return QStringLiteral("its last frame, at byte %1, is larger than the %2 bytes its STREAMINFO allows")
                .arg(tailAt + p)
                .arg(window);
        if (end > 0)
            return QStringLiteral("its last FLAC frame does not end at the end of the file (%1 after it %2 not audio)")
                .arg(reach - end == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(reach - end))
                .arg(reach - end == 1 ? QStringLiteral("is") : QStringLiteral("are"));
        return QStringLiteral("its last frame, at byte %1, is cut short by the end of the file").arg(tailAt + p);
    }
    return QStringLiteral("its last frame could not be found");
}

} // namespace

void walkFlacLayout(QIODevice &device, ContainerLayout &layout)
{
    // "fLaC", then the first metadata block: a header byte (type 0 is
    // STREAMINFO), a 24-bit length of 34, and the block itself.
    unsigned char bytes[4 + 4 + 34];
    if (!device.seek(layout.headerAt) ||
        device.read(reinterpret_cast<char *>(bytes), sizeof bytes) != qint64(sizeof bytes) || (bytes[4] & 0x7f) != 0 ||
        qFromBigEndian<quint32>(bytes + 4) % 0x1000000u < 34) {
        layout.problem = QStringLiteral("its FLAC stream does not begin with a STREAMINFO block");
        return;
    }
    // Block sizes, frame sizes, then the total sample count (frames): the 36
    // bits after the sample rate, channels and sample size.
    const unsigned char *block = bytes + 8;
    StreamInfo info;
    info.minBlockSize = qFromBigEndian<quint16>(block);
    info.maxFrameSize = qFromBigEndian<quint32>(block + 6) & 0xffffffu;
    info.totalSamples = (quint64(block[13] & 0x0f) << 32) | qFromBigEndian<quint32>(block + 14);

    // The metadata blocks, to the one flagged last; the frames follow.
    const qint64 fileSize = layout.fileSize;
    qint64 pos = layout.headerAt + 4;
    for (int count = 0;; ++count) {
        uchar header[4];
        if (count >= kMaxChunks || !device.seek(pos) || device.read(reinterpret_cast<char *>(header), 4) != 4) {
            layout.problem = QStringLiteral("its metadata blocks end without one flagged last");
            return;
        }
        const qint64 end = pos + 4 + (qFromBigEndian<quint32>(header) & 0xffffffu);
        if ((header[0] & 0x7f) == 127 || end > fileSize) {
            layout.problem = QStringLiteral("its metadata block at byte %1 is not whole").arg(pos);
            return;
        }
        pos = end;
        if (header[0] & 0x80)
            break;
    }
    layout.dataFound = true;
    layout.dataStart = pos;
    layout.dataEnd = fileSize;
    if (info.totalSamples == 0) {
        layout.problem = QStringLiteral("its STREAMINFO block does not say how many frames it holds");
        return;
    }
    layout.declaredFrames = qint64(info.totalSamples);

    // libFLAC skips bytes that are not a frame: the frames must follow the
    // metadata directly.
    uchar sync[2] = {};
    if (!device.seek(pos) || device.read(reinterpret_cast<char *>(sync), 2) != 2 || sync[0] != 0xff ||
        (sync[1] & 0xfe) != 0xf8) {
        layout.problem = QStringLiteral("no frame follows its metadata blocks at byte %1").arg(pos);
        return;
    }
    layout.problem = lastFrameProblem(device, layout, info);
}
