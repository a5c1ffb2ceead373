// libFuzzer target for the RIFF header reader. Each input is walked in memory
// by readWaveHeader, under a device that rejects any read larger than the
// format record, and then written to a file and read by TvelWAVEInfo, whose
// facts must match the walk (or stay as they were when the walk fails).

#include "audio/TvelWAVEInfo.h"
#include "audio/WaveHeader.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_wavinfo: %s\n", what);
        std::abort();
    }
}

// A buffer that counts the walk's reads and stops it at the first read that
// could reach audio data: headers are 8 bytes, form types 4, the record 18.
class WatchedBuffer : public QBuffer
{
public:
    int reads = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        check(maxSize > 0 && maxSize <= 18, "read larger than a header");
        ++reads;
        return QBuffer::readData(data, maxSize);
    }
};

// Some chunk in the input is "data" followed by the size the walk reported.
bool hasDataHeader(const uint8_t *data, size_t size, quint32 declared)
{
    for (size_t i = 0; i + 8 <= size; ++i) {
        if (std::memcmp(data + i, "data", 4) == 0 && qFromLittleEndian<quint32>(data + i + 4) == declared)
            return true;
    }
    return false;
}

struct FileReader
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("input.wav"));
    TvelWAVEInfo info;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    WatchedBuffer buffer;
    buffer.setBuffer(&bytes);
    check(buffer.open(QIODevice::ReadOnly), "cannot open buffer");
    const std::optional<WaveHeader> header = readWaveHeader(buffer);
    check(buffer.reads <= kMaxChunkHeaders + 2, "walk read too many headers");

    WaveFacts facts;
    if (header) {
        check(hasDataHeader(data, size, header->dataSize), "data size not from a data header");
        facts = waveFactsOf(*header);
        check(facts.wavFileSize >= 0 && facts.wavBitRate >= 0 && facts.wavSeconds >= 0, "negative fact");
        check(quint32(facts.wavFileSize) == qMin<quint32>(header->dataSize, std::numeric_limits<qint32>::max()),
              "data size not kept");
        const qint32 rates[] = {
            0, 8, 128, 320, -1, std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::min()};
        for (qint32 rate : rates)
            mp3SizeEstimate(rate, facts.wavSeconds);
    }

    // The same bytes through the component and a real file.
    static FileReader *reader = new FileReader;
    {
        QFile file(reader->path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
              "cannot write input file");
    }
    const qint32 before[] = {reader->info.getWavFileSize(), reader->info.getWavBitRate(), reader->info.getWavSeconds()};
    reader->info.setFileName(reader->path);
    const qint32 after[] = {reader->info.getWavFileSize(), reader->info.getWavBitRate(), reader->info.getWavSeconds()};
    if (header) {
        check(after[0] == facts.wavFileSize && after[1] == facts.wavBitRate && after[2] == facts.wavSeconds,
              "component disagrees with the walk");
    } else {
        check(std::memcmp(before, after, sizeof before) == 0, "failed read changed the facts");
    }
    reader->info.getMP3FileSize();
    return 0;
}
