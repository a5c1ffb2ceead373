#include "TestAudio.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <mpg123.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace testaudio {

namespace {

constexpr qint64 BlockFrames = 4096;

// Opens the file, lets write(first, count) write each block of frames in
// turn and closes it; false when any step fails.
bool writeBlocks(const QString &path, int format, int sampleRate, int channels, qint64 frames,
                 const std::function<bool(SNDFILE *, qint64, qint64)> &write)
{
    if (sampleRate <= 0 || channels <= 0 || frames < 0)
        return false;
    SF_INFO info = {};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    bool ok = true;
    for (qint64 done = 0; ok && done < frames; done += BlockFrames)
        ok = write(file, done, std::min(BlockFrames, frames - done));
    return sf_close(file) == 0 && ok && settleFile(path);
}

} // namespace

bool settleFile(const QString &path, qint64 secondsAgo)
{
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT; // the access time stays
    if (clock_gettime(CLOCK_REALTIME, &times[1]) != 0)
        return false;
    times[1].tv_sec -= time_t(secondsAgo);
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool writeSamples(const QString &path, int format, int sampleRate, int channels, qint64 frames,
                  const SampleFiller &fill)
{
    std::vector<short> block;
    return writeBlocks(path, format, sampleRate, channels, frames, [&](SNDFILE *file, qint64 first, qint64 count) {
        block.resize(size_t(count * channels));
        fill(first, count, block.data());
        return sf_writef_short(file, block.data(), count) == count;
    });
}

bool writeSamples(const QString &path, int format, int sampleRate, int channels, const std::vector<qint16> &samples)
{
    if (channels <= 0)
        return false;
    return writeSamples(path, format, sampleRate, channels, qint64(samples.size()) / channels,
                        [&](qint64 first, qint64 count, short *block) {
                            std::copy_n(samples.begin() + first * channels, count * channels, block);
                        });
}

bool writeTone(const QString &path, int format, int sampleRate, int channels, double seconds, double frequency,
               double amplitude)
{
    if (sampleRate <= 0 || seconds < 0)
        return false;
    // Written as doubles, so float files hold the tone at full precision.
    const double step = 2.0 * M_PI * frequency / sampleRate;
    std::vector<double> block;
    return writeBlocks(path, format, sampleRate, channels, std::llround(seconds * sampleRate),
                       [&](SNDFILE *file, qint64 first, qint64 count) {
                           block.resize(size_t(count * channels));
                           for (qint64 i = 0; i < count; ++i) {
                               const double value = amplitude * std::sin(step * double(first + i));
                               for (int c = 0; c < channels; ++c)
                                   block[size_t(i * channels + c)] = value;
                           }
                           return sf_writef_double(file, block.data(), count) == count;
                       });
}

qint64 Mp3Info::frames() const
{
    return channels > 0 ? qint64(samples.size()) / channels : 0;
}

double Mp3Info::seconds() const
{
    return rate > 0 ? double(frames()) / double(rate) : 0.0;
}

namespace {

struct HandleDeleter
{
    void operator()(mpg123_handle *handle) const
    {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

Mp3Info failed(Mp3Info info, const QString &error)
{
    info.ok = false;
    info.error = error;
    return info;
}

} // namespace

Mp3Info decodeMp3(const QString &path)
{
    Mp3Info info;
    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDeleter> handle(mpg123_new(nullptr, &err));
    if (!handle)
        return failed(info, QStringLiteral("mpg123_new: %1").arg(QString::fromUtf8(mpg123_plain_strerror(err))));
    mpg123_handle *mh = handle.get();
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);

    // 16-bit output at the stream's own rate and channel count.
    mpg123_format_none(mh);
    const long *rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    if (mpg123_open(mh, QFile::encodeName(path).constData()) != MPG123_OK)
        return failed(info, QStringLiteral("cannot open %1: %2").arg(path, QString::fromUtf8(mpg123_strerror(mh))));
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK)
        return failed(info,
                      QStringLiteral("no MPEG frame in %1: %2").arg(path, QString::fromUtf8(mpg123_strerror(mh))));
    info.rate = rate;
    info.channels = channels;

    // The decoder has just parsed the first frame, so this is its header.
    mpg123_frameinfo frame = {};
    if (mpg123_info(mh, &frame) != MPG123_OK)
        return failed(info, QStringLiteral("mpg123_info: %1").arg(QString::fromUtf8(mpg123_strerror(mh))));
    info.bitrate = frame.bitrate;
    info.crc = frame.flags & MPG123_CRC;
    info.copyright = frame.flags & MPG123_COPYRIGHT;
    info.isPrivate = frame.flags & MPG123_PRIVATE;
    info.original = frame.flags & MPG123_ORIGINAL;

    std::vector<unsigned char> buffer(size_t(mpg123_outblock(mh)));
    for (;;) {
        size_t done = 0;
        const int result = mpg123_read(mh, buffer.data(), buffer.size(), &done);
        const auto *decoded = reinterpret_cast<const short *>(buffer.data());
        info.samples.insert(info.samples.end(), decoded, decoded + done / sizeof(short));
        if (result == MPG123_DONE)
            break;
        if (result == MPG123_NEW_FORMAT) {
            mpg123_getformat(mh, &rate, &channels, &encoding);
            if (rate != info.rate || channels != info.channels)
                return failed(info, QStringLiteral("format changes inside %1").arg(path));
            continue;
        }
        if (result != MPG123_OK)
            return failed(info, QStringLiteral("decoding %1: %2").arg(path, QString::fromUtf8(mpg123_strerror(mh))));
    }
    info.ok = true;
    return info;
}

double toneShare(const std::vector<short> &interleaved, int channels, int channel, long rate, double frequency)
{
    if (channels <= 0 || channel < 0 || channel >= channels || rate <= 0)
        return 0.0;
    const size_t count = interleaved.size() / size_t(channels);
    if (count == 0)
        return 0.0;
    // Goertzel at the exact frequency: |X(f)|^2 for a sine of amplitude A over N
    // samples is (N A / 2)^2 while its energy is N A^2 / 2, hence the factor 2 / N.
    const double coeff = 2.0 * std::cos(2.0 * M_PI * frequency / double(rate));
    double s1 = 0.0, s2 = 0.0, energy = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double x = interleaved[i * size_t(channels) + size_t(channel)];
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += x * x;
    }
    if (energy <= 0.0)
        return 0.0;
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return std::clamp(2.0 * power / (double(count) * energy), 0.0, 1.0);
}

} // namespace testaudio

namespace testaudio {

namespace {

quint32 bigEndian(const QByteArray &bytes, qsizetype pos, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | uchar(bytes[pos + i]);
    return value;
}

// The size of the MPEG audio frame whose header is at pos; 0 when none is.
qint64 frameBytes(const QByteArray &bytes, qsizetype pos)
{
    static const int mpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int mpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    if (pos + 4 > bytes.size() || uchar(bytes[pos]) != 0xff || (uchar(bytes[pos + 1]) & 0xe0) != 0xe0)
        return 0;
    const int version = (uchar(bytes[pos + 1]) >> 3) & 3;
    const int rateIndex = (uchar(bytes[pos + 2]) >> 2) & 3;
    if (version == 1 || rateIndex == 3)
        return 0;
    const int family = version == 3 ? 0 : version == 2 ? 1 : 2;
    const int bitRate = (family == 0 ? mpeg1 : mpeg2)[uchar(bytes[pos + 2]) >> 4];
    const int padding = (uchar(bytes[pos + 2]) >> 1) & 1;
    return bitRate == 0 ? 0 : (family == 0 ? 144000 : 72000) * bitRate / rates[family][rateIndex] + padding;
}

} // namespace

InfoTag readInfoTag(const QByteArray &mp3)
{
    InfoTag tag;
    tag.firstFrameBytes = frameBytes(mp3, 0);
    if (tag.firstFrameBytes == 0)
        return tag;
    const QByteArray frame = mp3.left(tag.firstFrameBytes);
    qsizetype pos = frame.indexOf("Xing");
    if (pos < 0)
        pos = frame.indexOf("Info");
    if (pos < 0 || pos + 8 > frame.size())
        return tag;
    tag.found = true;
    tag.name = QString::fromLatin1(frame.mid(pos, 4));
    const quint32 flags = bigEndian(frame, pos + 4, 4);
    pos += 8;
    if (flags & 1) {
        tag.frames = bigEndian(frame, pos, 4);
        pos += 4;
    }
    if (flags & 2) {
        tag.bytes = bigEndian(frame, pos, 4);
        pos += 4;
    }
    if (flags & 4) {
        tag.hasToc = true;
        pos += 100;
    }
    if (flags & 8)
        pos += 4;
    // The LAME extension: encoder name (9), revision and method (1), low-pass
    // (1), peak (4, scaled by 2^23), radio gain (2), audiophile gain (2), ...
    if (pos + 19 > frame.size() || !frame.mid(pos, 4).startsWith("LAME"))
        return tag;
    tag.hasLameTag = true;
    tag.peak = double(bigEndian(frame, pos + 11, 4)) / double(1 << 23);
    const quint32 radio = bigEndian(frame, pos + 15, 2);
    // Name code 1 (radio), then originator, sign and the gain in tenths of a dB.
    if ((radio >> 13) == 1) {
        tag.hasRadioGain = true;
        tag.radioGainDb = ((radio & 0x200) ? -1.0 : 1.0) * double(radio & 0x1ff) / 10.0;
    }
    return tag;
}

QString lameCommand()
{
    return QStandardPaths::findExecutable(QStringLiteral("lame"));
}

QString runLame(const QStringList &options, const QString &wav, const QString &mp3)
{
    const QString lame = lameCommand();
    if (lame.isEmpty())
        return QStringLiteral("the lame command is not on the PATH");
    QProcess process;
    process.start(lame, QStringList{QStringLiteral("--quiet")} + options + QStringList{wav, mp3});
    if (!process.waitForFinished(120000))
        return QStringLiteral("lame did not finish: %1").arg(process.errorString());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("lame failed (%1): %2")
            .arg(process.exitCode())
            .arg(QString::fromLocal8Bit(process.readAllStandardError()));
    return QString();
}

} // namespace testaudio
