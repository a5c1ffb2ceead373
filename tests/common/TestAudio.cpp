#include "TestAudio.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <mpg123.h>
#include <ogg/ogg.h>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace TestAudio {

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

QByteArray toneFileBytes(int format, int sampleRate, int channels, double seconds, double frequency)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone"));
    QFile file(path);
    if (!dir.isValid() || !writeTone(path, format, sampleRate, channels, seconds, frequency) ||
        !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QByteArray withoutEndOfStream(const QByteArray &ogg)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char *buffer = ogg_sync_buffer(&sync, long(ogg.size()));
    std::memcpy(buffer, ogg.constData(), size_t(ogg.size()));
    ogg_sync_wrote(&sync, long(ogg.size()));
    qsizetype pos = 0, last = -1;
    ogg_page page;
    long got;
    while ((got = ogg_sync_pageseek(&sync, &page)) > 0) {
        last = pos;
        pos += got;
    }
    ogg_sync_clear(&sync);
    if (last < 0 || pos != ogg.size())
        return QByteArray();
    QByteArray result = ogg;
    unsigned char *at = reinterpret_cast<unsigned char *>(result.data()) + last;
    page.header = at;
    page.header_len = 27 + at[26];
    page.body = at + page.header_len;
    page.body_len = long(result.size() - last) - page.header_len;
    at[5] &= ~0x04;
    ogg_page_checksum_set(&page);
    return result;
}

const QList<InputFormat> &inputFormats()
{
    static const QList<InputFormat> formats{
        {"WAV", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},    {"AIFF", "aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"FLAC", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}, {"Ogg Vorbis", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"Opus", "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
    };
    return formats;
}

const InputFormat *inputFormat(const char *name)
{
    for (const InputFormat &format : inputFormats()) {
        if (qstrcmp(format.name, name) == 0)
            return &format;
    }
    return nullptr;
}

bool writeInputTone(const QString &path, const InputFormat &format, int sampleRate, int channels, double seconds,
                    double frequency)
{
    const bool opus = (format.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS;
    return writeTone(path, format.format, opus ? 48000 : sampleRate, channels, seconds, frequency);
}

bool writeFlacTone(const QString &path, int sampleRate, int channels, double seconds, double frequency)
{
    return writeInputTone(path, *inputFormat("FLAC"), sampleRate, channels, seconds, frequency);
}

bool writeVorbisTone(const QString &path, int sampleRate, int channels, double seconds, double frequency)
{
    return writeInputTone(path, *inputFormat("Ogg Vorbis"), sampleRate, channels, seconds, frequency);
}

bool writeOpusTone(const QString &path, int channels, double seconds, double frequency)
{
    return writeInputTone(path, *inputFormat("Opus"), 48000, channels, seconds, frequency);
}

QByteArray silentMp3Frames(int count)
{
    QByteArray frame(417, '\0');
    frame[0] = char(0xff);
    frame[1] = char(0xfb);
    frame[2] = char(0x90);
    return frame.repeated(count);
}

QByteArray jpegBytes(char mark)
{
    return QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) +
           QByteArray(32, mark) + QByteArray("\xFF\xD9", 2);
}

namespace {

TagLib::String tagText(const QString &text)
{
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

TagLib::ByteVector tagBytes(const QByteArray &bytes)
{
    return TagLib::ByteVector(bytes.constData(), unsigned(bytes.size()));
}

TagLib::FLAC::Picture *flacPicture(const Picture &picture)
{
    auto *block = new TagLib::FLAC::Picture;
    block->setData(tagBytes(picture.data));
    block->setMimeType(tagText(picture.mimeType));
    block->setType(TagLib::FLAC::Picture::Type(picture.type));
    block->setDescription(tagText(picture.description));
    return block;
}

void fillXiph(TagLib::Ogg::XiphComment *xiph, const QList<std::pair<QString, QString>> &fields,
              const QList<Picture> &pictures, bool picturesInComment)
{
    for (const auto &[name, value] : fields)
        xiph->addField(tagText(name), tagText(value), true);
    if (picturesInComment) {
        for (const Picture &picture : pictures)
            xiph->addPicture(flacPicture(picture));
    }
}

void fillId3(TagLib::ID3v2::Tag *id3, const QList<std::pair<QString, QString>> &fields, const QList<Picture> &pictures)
{
    TagLib::PropertyMap map;
    for (const auto &[name, value] : fields)
        map.insert(tagText(name), TagLib::StringList(tagText(value)));
    id3->setProperties(map);
    for (const Picture &picture : pictures) {
        auto *apic = new TagLib::ID3v2::AttachedPictureFrame;
        apic->setPicture(tagBytes(picture.data));
        apic->setMimeType(tagText(picture.mimeType));
        apic->setType(TagLib::ID3v2::AttachedPictureFrame::Type(picture.type));
        apic->setDescription(tagText(picture.description));
        id3->addFrame(apic);
    }
}

} // namespace

bool writeTags(const QString &path, const QList<std::pair<QString, QString>> &fields, const QList<Picture> &pictures)
{
    const QByteArray name = QFile::encodeName(path);
    const QString suffix = path.section(QLatin1Char('.'), -1).toLower();
    bool saved = false;
    if (suffix == QLatin1String("flac")) {
        TagLib::FLAC::File file(name.constData());
        fillXiph(file.xiphComment(true), fields, pictures, false);
        for (const Picture &picture : pictures)
            file.addPicture(flacPicture(picture));
        saved = file.isValid() && file.save();
    } else if (suffix == QLatin1String("ogg")) {
        TagLib::Ogg::Vorbis::File file(name.constData());
        fillXiph(file.tag(), fields, pictures, true);
        saved = file.isValid() && file.save();
    } else if (suffix == QLatin1String("opus")) {
        TagLib::Ogg::Opus::File file(name.constData());
        fillXiph(file.tag(), fields, pictures, true);
        saved = file.isValid() && file.save();
    } else if (suffix == QLatin1String("wav")) {
        TagLib::RIFF::WAV::File file(name.constData());
        fillId3(file.ID3v2Tag(), fields, pictures);
        saved = file.isValid() && file.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4);
    } else if (suffix == QLatin1String("aif") || suffix == QLatin1String("aiff")) {
        TagLib::RIFF::AIFF::File file(name.constData());
        fillId3(file.tag(), fields, pictures);
        saved = file.isValid() && file.save(TagLib::ID3v2::v4);
    }
    return saved && settleFile(path);
}

QList<Picture> mp3Pictures(const QString &mp3Path)
{
    QList<Picture> pictures;
    TagLib::MPEG::File file(QFile::encodeName(mp3Path).constData());
    if (!file.isValid() || !file.hasID3v2Tag())
        return pictures;
    for (const TagLib::ID3v2::Frame *frame : file.ID3v2Tag()->frameList("APIC")) {
        const auto *apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame *>(frame);
        if (!apic)
            continue;
        const TagLib::ByteVector data = apic->picture();
        pictures << Picture{QByteArray(data.data(), qsizetype(data.size())),
                            QString::fromUtf8(apic->mimeType().toCString(true)), int(apic->type()),
                            QString::fromUtf8(apic->description().toCString(true))};
    }
    return pictures;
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

} // namespace TestAudio

namespace TestAudio {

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
    const int bitIndex = uchar(bytes[pos + 2]) >> 4;
    const int bitRate = family == 0 ? mpeg1[bitIndex] : mpeg2[bitIndex];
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

} // namespace TestAudio
