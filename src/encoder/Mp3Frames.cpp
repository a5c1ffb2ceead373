#include "encoder/Mp3Frames.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

qint64 id3v2TagSize(QIODevice &device, qint64 pos)
{
    unsigned char header[10];
    if (!device.seek(pos) || device.read(reinterpret_cast<char *>(header), 10) != 10)
        return 0;
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3' || header[3] == 0xff || header[4] == 0xff)
        return 0;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i) {
        if (header[i] & 0x80)
            return 0;
        size = (size << 7) | header[i];
    }
    return 10 + size + ((header[5] & 0x10) ? 10 : 0);
}

namespace {

struct FrameHeader
{
    int version = 0; // 1: MPEG-1, 2: MPEG-2, 25: MPEG-2.5
    int layer = 0;
    int sampleRate = 0;
    qint64 length = 0; // the whole frame, header included
};

// Parses the four bytes of an MPEG audio frame header. Written here because
// neither libmp3lame's encoder nor TagLib says whether bytes at a given place
// are a frame; both look for the next sync word anywhere.
bool parseFrameHeader(const unsigned char *b, FrameHeader *frame)
{
    if (b[0] != 0xff || (b[1] & 0xe0) != 0xe0)
        return false;
    const int versionBits = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int rateIndex = (b[2] >> 4) & 15;
    const int sampleIndex = (b[2] >> 2) & 3;
    const int padding = (b[2] >> 1) & 1;
    if (versionBits == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
        return false;
    static const int rates[3][3][16] = {
        // MPEG-1: layers I, II, III
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
        // MPEG-2 and 2.5: layers I, II, III
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
        {},
    };
    static const int sampleRates[3] = {44100, 48000, 32000};
    frame->version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    frame->layer = 4 - layerBits;
    const int family = frame->version == 1 ? 0 : 1;
    const int kbits = rates[family][frame->layer - 1][rateIndex];
    frame->sampleRate = sampleRates[sampleIndex] / (frame->version == 1 ? 1 : frame->version == 2 ? 2 : 4);
    const qint64 bits = qint64(kbits) * 1000;
    if (frame->layer == 1)
        frame->length = (12 * bits / frame->sampleRate + padding) * 4;
    else if (frame->layer == 3 && frame->version != 1)
        frame->length = 72 * bits / frame->sampleRate + padding;
    else
        frame->length = 144 * bits / frame->sampleRate + padding;
    return frame->length > 4;
}

} // namespace

bool holdsMp3Frames(QIODevice &device)
{
    const qint64 size = device.size();
    qint64 pos = 0;
    for (qint64 tag; pos < size && (tag = id3v2TagSize(device, pos)) > 0;)
        pos += tag;
    unsigned char bytes[4];
    FrameHeader first;
    if (!device.seek(pos) || device.read(reinterpret_cast<char *>(bytes), 4) != 4 || !parseFrameHeader(bytes, &first))
        return false;
    const qint64 next = pos + first.length;
    // One frame that ends the file, or ends where an ID3v1 tag begins.
    if (next == size)
        return true;
    if (!device.seek(next) || device.read(reinterpret_cast<char *>(bytes), 4) < 3)
        return false;
    if (next + 128 == size && bytes[0] == 'T' && bytes[1] == 'A' && bytes[2] == 'G')
        return true;
    FrameHeader second;
    return next + 4 <= size && parseFrameHeader(bytes, &second) && second.version == first.version &&
           second.layer == first.layer && second.sampleRate == first.sampleRate;
}

bool holdsMp3Frames(const QString &path)
{
    // Only a regular file is opened: a FIFO would wait for a writer.
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && holdsMp3Frames(file);
}

QString describeNonMp3File(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile() && info.size() == 0)
        return QStringLiteral("an empty file");
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
    if (!type.isValid() || type.isDefault() || type.inherits(QStringLiteral("audio/mpeg")))
        return QStringLiteral("a file of no known type");
    return type.comment();
}
