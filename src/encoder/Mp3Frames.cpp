#include "encoder/Mp3Frames.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

#include <cstring>
#include <utility>

namespace {

// A file's bytes at given places: from its first bytes in memory where they
// hold them, otherwise from the device, opened for reading when first needed
// (none: the bytes in memory are the whole file).
class FileBytes
{
public:
    FileBytes(QIODevice *device, QByteArray head, qint64 size = -1)
        : m_device(device), m_head(std::move(head)), m_size(size)
    {}

    qint64 size() const { return m_size >= 0 ? m_size : m_device ? m_device->size() : m_head.size(); }
    // Up to count bytes at pos into to: how many were read, -1 on failure.
    qint64 read(qint64 pos, char *to, qint64 count) const
    {
        if (pos >= 0 && count <= m_head.size() - pos) {
            std::memcpy(to, m_head.constData() + pos, size_t(count));
            return count;
        }
        if (!m_device || (!m_device->isOpen() && !m_device->open(QIODevice::ReadOnly)) || !m_device->seek(pos))
            return -1;
        return m_device->read(to, count);
    }

private:
    QIODevice *m_device;
    QByteArray m_head;
    qint64 m_size;
};

qint64 tagSizeAt(const FileBytes &bytes, qint64 pos)
{
    unsigned char header[10];
    if (bytes.read(pos, reinterpret_cast<char *>(header), 10) != 10)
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

} // namespace

qint64 id3v2TagSize(QIODevice &device, qint64 pos)
{
    return tagSizeAt(FileBytes(&device, QByteArray()), pos);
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

namespace {

bool holdsFrames(const FileBytes &bytes)
{
    const qint64 size = bytes.size();
    qint64 pos = 0;
    for (qint64 tag; pos < size && (tag = tagSizeAt(bytes, pos)) > 0;)
        pos += tag;
    unsigned char header[4];
    FrameHeader first;
    if (bytes.read(pos, reinterpret_cast<char *>(header), 4) != 4 || !parseFrameHeader(header, &first))
        return false;
    const qint64 next = pos + first.length;
    // One frame that ends the file, or ends where an ID3v1 tag begins.
    if (next == size)
        return true;
    if (bytes.read(next, reinterpret_cast<char *>(header), 4) < 3)
        return false;
    if (next + 128 == size && header[0] == 'T' && header[1] == 'A' && header[2] == 'G')
        return true;
    FrameHeader second;
    return next + 4 <= size && parseFrameHeader(header, &second) && second.version == first.version &&
           second.layer == first.layer && second.sampleRate == first.sampleRate;
}

} // namespace

bool holdsMp3Frames(QIODevice &device)
{
    return holdsFrames(FileBytes(&device, QByteArray()));
}

bool holdsMp3Frames(const QString &path, const QByteArray &head, qint64 size)
{
    QFile file(path);
    return holdsFrames(FileBytes(&file, head, size));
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
