// The encoder library as the program uses it: loaded from the executable's folder
// by name, driven only through its five entry points and the optional info-frame
// one, its MP3 output checked by decoding it again.

#include "TestAudio.h"
#include "bladeenc.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int MpegFrame = 1152;

BeQualityConfig makeQualityConfig(uint32_t sampleRate, uint8_t mode, uint8_t rateMode)
{
    BeQualityConfig config = {};
    config.kind = BE_CONFIG_MP3_QUALITY;
    config.version = BE_QUALITY_CONFIG_VERSION;
    config.size = sizeof config;
    config.sampleRate = sampleRate;
    config.channelMode = mode;
    config.rateMode = rateMode;
    config.bitRate = 128;
    config.abrBitRate = 192;
    config.vbrQuality = 2.0f;
    return config;
}

BeStreamConfig *asRecord(BeQualityConfig *config)
{
    return reinterpret_cast<BeStreamConfig *>(config);
}

// The number of MPEG audio frames from pos to the end of bytes, whatever their
// bit rates; -1 when something else is found.
int frameCount(const QByteArray &bytes, qsizetype pos)
{
    static const int mpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1};
    static const int mpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1};
    static const int rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    int frames = 0;
    for (; pos < bytes.size(); ++frames) {
        if (pos + 4 > bytes.size() || uchar(bytes[pos]) != 0xff || (uchar(bytes[pos + 1]) & 0xe0) != 0xe0)
            return -1;
        const int version = (uchar(bytes[pos + 1]) >> 3) & 3;
        const int rateIndex = (uchar(bytes[pos + 2]) >> 2) & 3;
        if (version == 1 || rateIndex == 3)
            return -1;
        const int family = version == 3 ? 0 : version == 2 ? 1 : 2;
        const int bitIndex = uchar(bytes[pos + 2]) >> 4;
        const int bitRate = family == 0 ? mpeg1[bitIndex] : mpeg2[bitIndex];
        if (bitRate <= 0)
            return -1;
        pos += (family == 0 ? 144000 : 72000) * bitRate / rates[family][rateIndex] + ((uchar(bytes[pos + 2]) >> 1) & 1);
    }
    return frames;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

BeStreamConfig makeConfig(uint32_t sampleRate, uint8_t mode, uint16_t bitRate)
{
    BeStreamConfig config = {};
    config.kind = 0;
    config.sampleRate = sampleRate;
    config.channelMode = mode;
    config.bitRate = bitRate;
    return config;
}

// The channel mode bits of the first frame header (the file starts with a frame:
// the library writes no tag in front).
int firstFrameMode(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray header = file.read(4);
    if (header.size() < 4 || uchar(header[0]) != 0xff || (uchar(header[1]) & 0xe0) != 0xe0)
        return -1;
    return uchar(header[3]) >> 6;
}

// The number of MPEG audio frames that make up the whole of bytes when each has
// the given bit rate and sample rate; -1 when anything else is found.
int cbrFrameCount(const QByteArray &bytes, int bitRate, int rate)
{
    static const int mpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1};
    static const int mpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1};
    static const int rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    int frames = 0;
    for (qsizetype pos = 0; pos < bytes.size(); ++frames) {
        if (pos + 4 > bytes.size() || uchar(bytes[pos]) != 0xff || (uchar(bytes[pos + 1]) & 0xe0) != 0xe0)
            return -1;
        const int version = (uchar(bytes[pos + 1]) >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
        const int bitRateIndex = uchar(bytes[pos + 2]) >> 4;
        const int rateIndex = (uchar(bytes[pos + 2]) >> 2) & 3;
        const int padding = (uchar(bytes[pos + 2]) >> 1) & 1;
        if (version == 1 || rateIndex == 3)
            return -1;
        const int family = version == 3 ? 0 : version == 2 ? 1 : 2;
        const int frameBitRate = family == 0 ? mpeg1[bitRateIndex] : mpeg2[bitRateIndex];
        if (frameBitRate != bitRate || rates[family][rateIndex] != rate)
            return -1;
        pos += (family == 0 ? 144000 : 72000) * frameBitRate / rate + padding;
    }
    return frames;
}

} // namespace

class TestBladeEnc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void encodesAtOwnRateAndChannels_data();
    void encodesAtOwnRateAndChannels();
    void headerFlags_data();
    void headerFlags();
    void bitRateInHeader_data();
    void bitRateInHeader();
    void refusesBadConfig_data();
    void refusesBadConfig();
    void ratesMovedAsLameDoes_data();
    void ratesMovedAsLameDoes();
    void refusesBadArguments();
    void unknownAndClosedHandles();
    void infoFrame_data();
    void infoFrame();
    // The quality record: constant, average and variable bit rates.
    void qualityModes_data();
    void qualityModes();
    void replayGain();
    void acceptsBitRateLimits_data();
    void acceptsBitRateLimits();
    void refusesQualityConfig_data();
    void refusesQualityConfig();
    void oddTrailingStereoValueIsDropped();
    void twoStreamsStayIndependent();
    void streamsOnSeveralThreads();
    void version();

private:
    // Writes a tone file through libsndfile and reads it back as 16-bit samples.
    std::vector<short> tone(int rate, int channels, double seconds, double frequency);
    // Runs a whole stream over `pcm` into `path`; empty result on success.
    QString encode(BeStreamConfig config, const std::vector<short> &pcm, const QString &path);
    // The same for either record (cast as beInitStream takes it); with gain,
    // the stream's ReplayGain is read into it after the flush.
    QString encodeRecord(BeStreamConfig *record, const std::vector<short> &pcm, const QString &path,
                         BeReplayGain *gain = nullptr);
    // Tones over noise, 16-bit, written to a WAV beside the test's other files:
    // material that makes a VBR encoder vary its frames. Fills wav with its path.
    std::vector<short> music(int rate, int channels, double seconds, double level, QString *wav);
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    void *m_library = nullptr;
    BeInitStreamFn m_init = nullptr;
    BeEncodeChunkFn m_encode = nullptr;
    BeDeinitStreamFn m_deinit = nullptr;
    BeCloseStreamFn m_close = nullptr;
    BeVersionFn m_version = nullptr;
    BeInfoFrameFn m_infoFrame = nullptr;
    BeReplayGainFn m_replayGain = nullptr;
};

void TestBladeEnc::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QByteArray file = QFile::encodeName(QCoreApplication::applicationDirPath() + "/BLADEENC.DLL");
    m_library = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(m_library, dlerror());
    m_init = reinterpret_cast<BeInitStreamFn>(dlsym(m_library, "beInitStream"));
    m_encode = reinterpret_cast<BeEncodeChunkFn>(dlsym(m_library, "beEncodeChunk"));
    m_deinit = reinterpret_cast<BeDeinitStreamFn>(dlsym(m_library, "beDeinitStream"));
    m_close = reinterpret_cast<BeCloseStreamFn>(dlsym(m_library, "beCloseStream"));
    m_version = reinterpret_cast<BeVersionFn>(dlsym(m_library, "beVersion"));
    m_infoFrame = reinterpret_cast<BeInfoFrameFn>(dlsym(m_library, "beInfoFrame"));
    m_replayGain = reinterpret_cast<BeReplayGainFn>(dlsym(m_library, "beReplayGain"));
    QVERIFY(m_init && m_encode && m_deinit && m_close && m_version && m_infoFrame && m_replayGain);
}

void TestBladeEnc::cleanupTestCase()
{
    if (m_library)
        dlclose(m_library);
}

std::vector<short> TestBladeEnc::tone(int rate, int channels, double seconds, double frequency)
{
    const QString file = path(QStringLiteral("tone-%1-%2-%3.wav").arg(rate).arg(channels).arg(frequency));
    if (!TestAudio::writeTone(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels, seconds, frequency))
        return {};
    SF_INFO info = {};
    SNDFILE *in = sf_open(QFile::encodeName(file).constData(), SFM_READ, &info);
    if (!in)
        return {};
    std::vector<short> pcm(size_t(info.frames * info.channels));
    const sf_count_t read = sf_readf_short(in, pcm.data(), info.frames);
    sf_close(in);
    if (read != info.frames || info.samplerate != rate || info.channels != channels)
        return {};
    return pcm;
}

QString TestBladeEnc::encode(BeStreamConfig config, const std::vector<short> &pcm, const QString &file)
{
    return encodeRecord(&config, pcm, file);
}

QString TestBladeEnc::encodeRecord(BeStreamConfig *record, const std::vector<short> &pcm, const QString &file,
                                   BeReplayGain *gain)
{
    uint32_t samplesPerChunk = 0, bufferSize = 0;
    BeStream stream = 0;
    BeStatus status = m_init(record, &samplesPerChunk, &bufferSize, &stream);
    if (status != BE_STATUS_OK)
        return QStringLiteral("beInitStream: %1").arg(status);
    if (samplesPerChunk == 0 || bufferSize == 0 || stream == 0)
        return QStringLiteral("beInitStream gave chunk %1, buffer %2, handle %3")
            .arg(samplesPerChunk)
            .arg(bufferSize)
            .arg(stream);

    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    std::vector<uint8_t> buffer(bufferSize);
    for (size_t done = 0; done < pcm.size();) {
        const uint32_t count = uint32_t(std::min<size_t>(samplesPerChunk, pcm.size() - done));
        uint32_t written = 0;
        status = m_encode(stream, count, pcm.data() + done, buffer.data(), &written);
        if (status != BE_STATUS_OK || written > bufferSize) {
            m_close(stream);
            return QStringLiteral("beEncodeChunk: %1, %2 bytes").arg(status).arg(written);
        }
        out.write(reinterpret_cast<const char *>(buffer.data()), written);
        done += count;
    }
    uint32_t written = 0;
    status = m_deinit(stream, buffer.data(), &written);
    if (status != BE_STATUS_OK || written > bufferSize) {
        m_close(stream);
        return QStringLiteral("beDeinitStream: %1, %2 bytes").arg(status).arg(written);
    }
    out.write(reinterpret_cast<const char *>(buffer.data()), written);
    // The finished info frame over its placeholder, as the worker writes it.
    status = m_infoFrame(stream, buffer.data(), bufferSize, &written);
    if (status != BE_STATUS_OK ||
        (written > 0 &&
         (!out.seek(0) || out.write(reinterpret_cast<const char *>(buffer.data()), written) != qint64(written)))) {
        m_close(stream);
        return QStringLiteral("beInfoFrame: %1, %2 bytes").arg(status).arg(written);
    }
    if (gain) {
        gain->size = sizeof *gain;
        status = m_replayGain(stream, gain);
        if (status != BE_STATUS_OK) {
            m_close(stream);
            return QStringLiteral("beReplayGain: %1").arg(status);
        }
    }
    status = m_close(stream);
    if (status != BE_STATUS_OK)
        return QStringLiteral("beCloseStream: %1").arg(status);
    return QString();
}

void TestBladeEnc::encodesAtOwnRateAndChannels_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("bitRate");
    QTest::addColumn<int>("headerMode");

    QTest::newRow("44.1 kHz stereo") << 44100 << int(BE_MODE_STEREO) << 128 << 0;
    QTest::newRow("48 kHz mono") << 48000 << int(BE_MODE_MONO) << 64 << 3;
    QTest::newRow("22.05 kHz stereo") << 22050 << int(BE_MODE_STEREO) << 64 << 0;
    QTest::newRow("32 kHz joint stereo") << 32000 << int(BE_MODE_JOINT_STEREO) << 96 << 1;
    QTest::newRow("44.1 kHz joint stereo") << 44100 << int(BE_MODE_JOINT_STEREO) << 128 << 1;
    QTest::newRow("44.1 kHz dual channel") << 44100 << int(BE_MODE_DUAL_CHANNEL) << 192 << 2;
    QTest::newRow("8 kHz mono") << 8000 << int(BE_MODE_MONO) << 16 << 3;
}

void TestBladeEnc::encodesAtOwnRateAndChannels()
{
    QFETCH(int, rate);
    QFETCH(int, mode);
    QFETCH(int, bitRate);
    QFETCH(int, headerMode);
    const int channels = mode == BE_MODE_MONO ? 1 : 2;
    const double frequency = rate >= 22050 ? 1000.0 : 440.0;
    // Long enough to span several chunks at every rate.
    const std::vector<short> pcm = tone(rate, channels, 3.0, frequency);
    QVERIFY(!pcm.empty());

    const QString file = path(QStringLiteral("own-%1-%2.mp3").arg(rate).arg(mode));
    const QString error = encode(makeConfig(uint32_t(rate), uint8_t(mode), uint16_t(bitRate)), pcm, file);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(file);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.rate, long(rate));
    QCOMPARE(mp3.channels, channels);
    QCOMPARE(mp3.bitrate, bitRate);
    QCOMPARE(firstFrameMode(file), headerMode);
    const qint64 inputFrames = qint64(pcm.size()) / channels;
    QVERIFY2(std::llabs(mp3.frames() - inputFrames) <= 2 * MpegFrame,
             qPrintable(QStringLiteral("%1 frames decoded from %2").arg(mp3.frames()).arg(inputFrames)));
    for (int channel = 0; channel < channels; ++channel) {
        const double share = TestAudio::toneShare(mp3.samples, channels, channel, rate, frequency);
        QVERIFY2(share > 0.8, qPrintable(QStringLiteral("channel %1: %2").arg(channel).arg(share)));
    }
}

void TestBladeEnc::headerFlags_data()
{
    QTest::addColumn<bool>("isPrivate");
    QTest::addColumn<bool>("crc");
    QTest::addColumn<bool>("copyright");
    QTest::addColumn<bool>("original");

    QTest::newRow("none") << false << false << false << false;
    QTest::newRow("private") << true << false << false << false;
    QTest::newRow("crc") << false << true << false << false;
    QTest::newRow("copyright") << false << false << true << false;
    QTest::newRow("original") << false << false << false << true;
    QTest::newRow("all") << true << true << true << true;
    QTest::newRow("all but original") << true << true << true << false;
}

void TestBladeEnc::headerFlags()
{
    QFETCH(bool, isPrivate);
    QFETCH(bool, crc);
    QFETCH(bool, copyright);
    QFETCH(bool, original);
    const std::vector<short> pcm = tone(44100, 2, 1.0, 1000.0);
    QVERIFY(!pcm.empty());

    BeStreamConfig config = makeConfig(44100, BE_MODE_STEREO, 128);
    // Any non-zero value counts as set.
    config.privateFlag = isPrivate ? 7 : 0;
    config.crcFlag = crc ? 1 : 0;
    config.copyrightFlag = copyright ? 1 : 0;
    config.originalFlag = original ? 0x100 : 0;
    const QString file = path(QStringLiteral("flags-%1.mp3").arg(QTest::currentDataTag()));
    const QString error = encode(config, pcm, file);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(file);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.isPrivate, isPrivate);
    QCOMPARE(mp3.crc, crc);
    QCOMPARE(mp3.copyright, copyright);
    QCOMPARE(mp3.original, original);
    // A CRC-protected stream must still decode to the tone.
    QVERIFY(TestAudio::toneShare(mp3.samples, 2, 0, 44100, 1000.0) > 0.8);
}

void TestBladeEnc::bitRateInHeader_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bitRate");

    QTest::newRow("44.1 kHz 32") << 44100 << 32;
    QTest::newRow("44.1 kHz 128") << 44100 << 128;
    QTest::newRow("44.1 kHz 320") << 44100 << 320;
    QTest::newRow("22.05 kHz 8") << 22050 << 8;
    QTest::newRow("22.05 kHz 160") << 22050 << 160;
}

void TestBladeEnc::bitRateInHeader()
{
    QFETCH(int, rate);
    QFETCH(int, bitRate);
    const std::vector<short> pcm = tone(rate, 2, 1.0, 440.0);
    QVERIFY(!pcm.empty());
    const QString file = path(QStringLiteral("bitrate-%1-%2.mp3").arg(rate).arg(bitRate));
    const QString error = encode(makeConfig(uint32_t(rate), BE_MODE_STEREO, uint16_t(bitRate)), pcm, file);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(file);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.bitrate, bitRate);
    // Constant bit rate: every frame, the info frame too, has that bit rate,
    // and the frames fill the file exactly.
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const int frames = cbrFrameCount(bytes, bitRate, rate);
    QVERIFY2(frames > 0, qPrintable(QStringLiteral("%1 bytes").arg(bytes.size())));
    // No more frames than the audio, the encoder's delay and padding and the info frame take.
    const int samplesPerFrame = rate >= 32000 ? 1152 : 576;
    QVERIFY(frames * samplesPerFrame >= mp3.frames());
    QVERIFY(frames * samplesPerFrame <= mp3.frames() + 5 * samplesPerFrame);
}

void TestBladeEnc::refusesBadConfig_data()
{
    QTest::addColumn<uint32_t>("kind");
    QTest::addColumn<uint32_t>("rate");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("bitRate");

    QTest::newRow("kind 1") << 1u << 44100u << int(BE_MODE_STEREO) << 128;
    QTest::newRow("sample rate 0") << 0u << 0u << int(BE_MODE_STEREO) << 128;
    QTest::newRow("sample rate 999") << 0u << 999u << int(BE_MODE_STEREO) << 128;
    QTest::newRow("sample rate 1000001") << 0u << 1000001u << int(BE_MODE_STEREO) << 128;
    QTest::newRow("sample rate 4000000000") << 0u << 4000000000u << int(BE_MODE_STEREO) << 128;
    QTest::newRow("bit rate 0") << 0u << 44100u << int(BE_MODE_STEREO) << 0;
    QTest::newRow("mode 7") << 0u << 44100u << 7 << 128;
}

void TestBladeEnc::refusesBadConfig()
{
    QFETCH(uint32_t, kind);
    QFETCH(uint32_t, rate);
    QFETCH(int, mode);
    QFETCH(int, bitRate);
    BeStreamConfig config = makeConfig(rate, uint8_t(mode), uint16_t(bitRate));
    config.kind = kind;
    uint32_t samplesPerChunk = 0, bufferSize = 0;
    BeStream stream = 0;
    const BeStatus status = m_init(&config, &samplesPerChunk, &bufferSize, &stream);
    QCOMPARE(status, BeStatus(BE_STATUS_BAD_CONFIG));
    QCOMPARE(stream, BeStream(0));
}

void TestBladeEnc::ratesMovedAsLameDoes_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("bitRate");
    QTest::addColumn<int>("mp3Rate");
    QTest::addColumn<int>("mp3BitRate");

    const int stereo = BE_MODE_STEREO;
    // Rates an MP3 carries stay; a bit rate their MPEG version lacks moves to the nearest it has.
    QTest::newRow("8 kHz at 128") << 8000 << stereo << 128 << 8000 << 64;
    QTest::newRow("11.025 kHz at 128") << 11025 << stereo << 128 << 11025 << 64;
    QTest::newRow("12 kHz at 128") << 12000 << int(BE_MODE_MONO) << 128 << 12000 << 64;
    QTest::newRow("22.05 kHz at 320") << 22050 << stereo << 320 << 22050 << 160;
    QTest::newRow("44.1 kHz at 1000") << 44100 << stereo << 1000 << 44100 << 320;
    QTest::newRow("44.1 kHz at 100") << 44100 << stereo << 100 << 44100 << 96;
    // Other rates go where the lame command puts them (each row checked against lame 3.100 at
    // the same bit rate): the next MP3 rate above a narrow band, else the one at or below.
    QTest::newRow("96 kHz") << 96000 << stereo << 128 << 48000 << 128;
    QTest::newRow("88.2 kHz") << 88200 << stereo << 128 << 48000 << 128;
    QTest::newRow("176.4 kHz") << 176400 << stereo << 192 << 48000 << 192;
    QTest::newRow("64 kHz") << 64000 << stereo << 128 << 48000 << 128;
    QTest::newRow("46 kHz") << 46000 << stereo << 128 << 44100 << 128;
    QTest::newRow("40 kHz") << 40000 << stereo << 128 << 32000 << 128;
    QTest::newRow("37.8 kHz") << 37800 << stereo << 128 << 32000 << 128;
    QTest::newRow("31.95 kHz") << 31950 << stereo << 128 << 24000 << 128;
    QTest::newRow("31.9 kHz") << 31900 << stereo << 128 << 32000 << 128;
    QTest::newRow("22 kHz") << 22000 << stereo << 128 << 22050 << 128;
    QTest::newRow("12.345 kHz at 128") << 12345 << stereo << 128 << 16000 << 128;
    QTest::newRow("11 kHz") << 11000 << stereo << 128 << 11025 << 64;
    QTest::newRow("9 kHz") << 9000 << stereo << 128 << 11025 << 64;
    QTest::newRow("8363 Hz") << 8363 << stereo << 128 << 11025 << 64;
    QTest::newRow("6 kHz mono at 32") << 6000 << int(BE_MODE_MONO) << 32 << 8000 << 32;
}

void TestBladeEnc::ratesMovedAsLameDoes()
{
    QFETCH(int, rate);
    QFETCH(int, mode);
    QFETCH(int, bitRate);
    QFETCH(int, mp3Rate);
    QFETCH(int, mp3BitRate);
    const int channels = mode == BE_MODE_MONO ? 1 : 2;
    const double seconds = 2.0;
    const std::vector<short> pcm = tone(rate, channels, seconds, 440.0);
    QVERIFY(!pcm.empty());
    const QString file = path(QStringLiteral("moved-%1-%2.mp3").arg(rate).arg(bitRate));
    const QString error = encode(makeConfig(uint32_t(rate), uint8_t(mode), uint16_t(bitRate)), pcm, file);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(file);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.rate, long(mp3Rate));
    QCOMPARE(mp3.bitrate, mp3BitRate);
    QCOMPARE(mp3.channels, channels);
    // Resampled, the audio keeps its length and its tone.
    QVERIFY2(std::fabs(mp3.seconds() - seconds) <= 2.0 * MpegFrame / mp3Rate,
             qPrintable(QStringLiteral("%1 s decoded").arg(mp3.seconds())));
    QVERIFY(TestAudio::toneShare(mp3.samples, channels, 0, mp3.rate, 440.0) > 0.8);
}

void TestBladeEnc::refusesBadArguments()
{
    BeStreamConfig config = makeConfig(44100, BE_MODE_STEREO, 128);
    uint32_t samplesPerChunk = 0, bufferSize = 0;
    BeStream stream = 0;
    QCOMPARE(m_init(nullptr, &samplesPerChunk, &bufferSize, &stream), BeStatus(BE_STATUS_BAD_ARGUMENT));
    QCOMPARE(m_init(&config, nullptr, &bufferSize, &stream), BeStatus(BE_STATUS_BAD_ARGUMENT));
    QCOMPARE(m_init(&config, &samplesPerChunk, nullptr, &stream), BeStatus(BE_STATUS_BAD_ARGUMENT));
    QCOMPARE(m_init(&config, &samplesPerChunk, &bufferSize, nullptr), BeStatus(BE_STATUS_BAD_ARGUMENT));
    QCOMPARE(m_init(&config, &samplesPerChunk, &bufferSize, &stream), BeStatus(BE_STATUS_OK));

    // The buffer may hold a chunk of loud noise: the library's worst case.
    std::vector<short> pcm(samplesPerChunk + 1);
    quint32 seed = 1;
    for (short &value : pcm) {
        seed = seed * 1103515245u + 12345u;
        value = short(seed >> 16);
    }
    std::vector<uint8_t> buffer(bufferSize);
    uint32_t written = 12345;
    QCOMPARE(m_encode(stream, samplesPerChunk + 1, pcm.data(), buffer.data(), &written),
             BeStatus(BE_STATUS_BAD_ARGUMENT));
    QCOMPARE(m_encode(stream, samplesPerChunk, nullptr, buffer.data(), &written), BeStatus(BE_STATUS_BAD_ARGUMENT));
    QCOMPARE(m_encode(stream, samplesPerChunk, pcm.data(), nullptr, &written), BeStatus(BE_STATUS_BAD_ARGUMENT));
    QCOMPARE(m_encode(stream, samplesPerChunk, pcm.data(), buffer.data(), nullptr), BeStatus(BE_STATUS_BAD_ARGUMENT));
    QCOMPARE(m_deinit(stream, nullptr, &written), BeStatus(BE_STATUS_BAD_ARGUMENT));
    QCOMPARE(m_deinit(stream, buffer.data(), nullptr), BeStatus(BE_STATUS_BAD_ARGUMENT));

    // The refusals left the stream usable: full chunks of noise fit the buffer.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(m_encode(stream, samplesPerChunk, pcm.data(), buffer.data(), &written), BeStatus(BE_STATUS_OK));
        QVERIFY(written <= bufferSize);
    }
    QCOMPARE(m_encode(stream, 0, pcm.data(), buffer.data(), &written), BeStatus(BE_STATUS_OK));
    QCOMPARE(written, 0u);
    QCOMPARE(m_deinit(stream, buffer.data(), &written), BeStatus(BE_STATUS_OK));
    QVERIFY(written > 0 && written <= bufferSize);
    QCOMPARE(m_close(stream), BeStatus(BE_STATUS_OK));
}

void TestBladeEnc::unknownAndClosedHandles()
{
    std::vector<short> pcm(1152 * 2, 0);
    std::vector<uint8_t> buffer(64 * 1024);
    uint32_t written = 0;
    for (BeStream unknown : {BeStream(0), BeStream(0xdeadbeef)}) {
        QCOMPARE(m_encode(unknown, 16, pcm.data(), buffer.data(), &written), BeStatus(BE_STATUS_BAD_STREAM));
        QCOMPARE(m_deinit(unknown, buffer.data(), &written), BeStatus(BE_STATUS_BAD_STREAM));
        QCOMPARE(m_close(unknown), BeStatus(BE_STATUS_BAD_STREAM));
    }

    BeStreamConfig config = makeConfig(44100, BE_MODE_STEREO, 128);
    uint32_t samplesPerChunk = 0, bufferSize = 0;
    BeStream first = 0, second = 0;
    QCOMPARE(m_init(&config, &samplesPerChunk, &bufferSize, &first), BeStatus(BE_STATUS_OK));
    QVERIFY(bufferSize <= buffer.size());
    QCOMPARE(m_encode(first, uint32_t(pcm.size()), pcm.data(), buffer.data(), &written), BeStatus(BE_STATUS_OK));
    QCOMPARE(m_deinit(first, buffer.data(), &written), BeStatus(BE_STATUS_OK));
    // A flushed stream takes nothing more.
    QCOMPARE(m_encode(first, uint32_t(pcm.size()), pcm.data(), buffer.data(), &written),
             BeStatus(BE_STATUS_BAD_STREAM));
    QCOMPARE(m_deinit(first, buffer.data(), &written), BeStatus(BE_STATUS_BAD_STREAM));
    QCOMPARE(m_close(first), BeStatus(BE_STATUS_OK));

    // Closed is gone, and the next stream does not take over its handle.
    QCOMPARE(m_encode(first, uint32_t(pcm.size()), pcm.data(), buffer.data(), &written),
             BeStatus(BE_STATUS_BAD_STREAM));
    QCOMPARE(m_deinit(first, buffer.data(), &written), BeStatus(BE_STATUS_BAD_STREAM));
    QCOMPARE(m_close(first), BeStatus(BE_STATUS_BAD_STREAM));
    QCOMPARE(m_init(&config, &samplesPerChunk, &bufferSize, &second), BeStatus(BE_STATUS_OK));
    QVERIFY(second != 0 && second != first);
    QCOMPARE(m_close(first), BeStatus(BE_STATUS_BAD_STREAM));
    // Closing without a flush is allowed, as after a failed chunk.
    QCOMPARE(m_close(second), BeStatus(BE_STATUS_OK));
}

void TestBladeEnc::infoFrame_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("bitRate");
    QTest::addColumn<bool>("crc");
    QTest::addColumn<bool>("hasFrame");

    QTest::newRow("44.1 kHz stereo") << 44100 << int(BE_MODE_STEREO) << 128 << false << true;
    QTest::newRow("22.05 kHz mono, CRC") << 22050 << int(BE_MODE_MONO) << 64 << true << true;
    QTest::newRow("8 kHz stereo") << 8000 << int(BE_MODE_STEREO) << 32 << false << true;
    // A 104-byte frame cannot hold the info frame: the stream has none.
    QTest::newRow("44.1 kHz at 32 kbit/s") << 44100 << int(BE_MODE_STEREO) << 32 << false << false;
}

void TestBladeEnc::infoFrame()
{
    QFETCH(int, rate);
    QFETCH(int, mode);
    QFETCH(int, bitRate);
    QFETCH(bool, crc);
    QFETCH(bool, hasFrame);
    const int channels = mode == BE_MODE_MONO ? 1 : 2;
    const std::vector<short> pcm = tone(rate, channels, 0.5, 440.0);
    QVERIFY(!pcm.empty());
    BeStreamConfig config = makeConfig(uint32_t(rate), uint8_t(mode), uint16_t(bitRate));
    config.crcFlag = crc ? 1 : 0;
    uint32_t samplesPerChunk = 0, bufferSize = 0;
    BeStream stream = 0;
    QCOMPARE(m_init(&config, &samplesPerChunk, &bufferSize, &stream), BeStatus(BE_STATUS_OK));
    std::vector<uint8_t> buffer(bufferSize);
    QByteArray mp3;
    uint32_t written = 0;
    for (size_t done = 0; done < pcm.size();) {
        const uint32_t count = uint32_t(std::min<size_t>(samplesPerChunk, pcm.size() - done));
        QCOMPARE(m_encode(stream, count, pcm.data() + done, buffer.data(), &written), BeStatus(BE_STATUS_OK));
        mp3.append(reinterpret_cast<const char *>(buffer.data()), int(written));
        done += count;
    }
    // Not before the flush: the frame count and padding are not known yet.
    QCOMPARE(m_infoFrame(stream, buffer.data(), bufferSize, &written), BeStatus(BE_STATUS_BAD_STREAM));
    QCOMPARE(written, 0u);
    QCOMPARE(m_deinit(stream, buffer.data(), &written), BeStatus(BE_STATUS_OK));
    mp3.append(reinterpret_cast<const char *>(buffer.data()), int(written));

    QCOMPARE(m_infoFrame(stream, nullptr, bufferSize, &written), BeStatus(BE_STATUS_BAD_ARGUMENT));
    QCOMPARE(m_infoFrame(stream, buffer.data(), bufferSize, nullptr), BeStatus(BE_STATUS_BAD_ARGUMENT));
    QCOMPARE(m_infoFrame(stream, buffer.data(), 16, &written),
             BeStatus(hasFrame ? BE_STATUS_BAD_ARGUMENT : BE_STATUS_OK));
    QCOMPARE(m_infoFrame(0xdeadbeef, buffer.data(), bufferSize, &written), BeStatus(BE_STATUS_BAD_STREAM));
    QCOMPARE(m_infoFrame(stream, buffer.data(), bufferSize, &written), BeStatus(BE_STATUS_OK));
    const QByteArray frame(reinterpret_cast<const char *>(buffer.data()), int(written));
    QCOMPARE(m_close(stream), BeStatus(BE_STATUS_OK));
    if (!hasFrame) {
        // Nor a placeholder: the first frame already holds audio, not zeros.
        QVERIFY(frame.isEmpty());
        QVERIFY(cbrFrameCount(mp3, bitRate, rate) > 0);
        QVERIFY(mp3.mid(4, 64) != QByteArray(64, '\0'));
        return;
    }

    // It replaces the placeholder exactly: same size and frame header as the
    // stream's first frame, which the following frame's sync word shows ends there.
    QVERIFY(frame.size() >= 4 && frame.size() < mp3.size());
    QCOMPARE(frame.left(4), mp3.left(4));
    QCOMPARE(uchar(mp3[frame.size()]), uchar(0xff));
    QCOMPARE(uchar(mp3[frame.size() + 1]) & 0xe0, 0xe0);
    // A constant-bit-rate stream's info frame is tagged "Info", with the LAME extension.
    QVERIFY(frame.contains("Info"));
    QVERIFY(frame.contains("LAME"));
    QVERIFY(!mp3.left(frame.size()).contains("Info")); // the placeholder holds none
}

std::vector<short> TestBladeEnc::music(int rate, int channels, double seconds, double level, QString *wav)
{
    *wav = path(QStringLiteral("music-%1-%2-%3.wav").arg(rate).arg(channels).arg(level));
    const qint64 frames = qint64(seconds * rate);
    std::vector<short> pcm(size_t(frames * channels));
    quint32 seed = 12345;
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // A melody of changing tones, a swell, and noise: some frames need
        // many bits, some few.
        const double swell = 0.55 + 0.45 * std::sin(2 * M_PI * 0.7 * t);
        const double tone = std::sin(2 * M_PI * (330.0 + 110.0 * std::floor(t * 4)) * t) +
                            0.4 * std::sin(2 * M_PI * 2200.0 * t) * swell;
        for (int c = 0; c < channels; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (double(seed >> 8) / double(1 << 24) - 0.5) * 0.3 * swell;
            const double value = level * 32767.0 * 0.6 * (tone * (c == 0 ? 1.0 : 0.8) + noise);
            pcm[size_t(i * channels + c)] = short(std::clamp(value, -32768.0, 32767.0));
        }
    }
    if (!TestAudio::writeSamples(*wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels, pcm))
        return {};
    return pcm;
}

void TestBladeEnc::qualityModes_data()
{
    QTest::addColumn<int>("rateMode");
    QTest::addColumn<int>("bitRate"); // CBR kbit/s, ABR average
    QTest::addColumn<double>("quality");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("channelMode");
    QTest::addColumn<QStringList>("lameOptions");

    struct Mode
    {
        const char *name;
        int rateMode;
        int bitRate;
        double quality;
        QStringList lame;
    };
    const Mode modes[] = {
        {"CBR 128", BE_RATE_CBR, 128, 0, {"-b", "128"}}, {"ABR 192", BE_RATE_ABR, 192, 0, {"--abr", "192"}},
        {"VBR 0", BE_RATE_VBR, 0, 0.0, {"-V", "0"}},     {"VBR 2", BE_RATE_VBR, 0, 2.0, {"-V", "2"}},
        {"VBR 4.5", BE_RATE_VBR, 0, 4.5, {"-V", "4.5"}}, {"VBR 9", BE_RATE_VBR, 0, 9.0, {"-V", "9"}},
    };
    // Stereo as joint stereo (the lame command's default) in every mode, and
    // as plain stereo at a constant and a variable bit rate; mono.
    struct Channels
    {
        const char *name;
        int channels;
        int mode;
        const char *lameMode;
    };
    const Channels joint = {"joint stereo 44.1 kHz", 2, BE_MODE_JOINT_STEREO, "j"};
    const Channels stereo = {"plain stereo 44.1 kHz", 2, BE_MODE_STEREO, "s"};
    const Channels mono = {"mono 22.05 kHz", 1, BE_MODE_MONO, "m"};
    for (const Mode &mode : modes) {
        QList<Channels> layouts = {joint, mono};
        if (mode.rateMode == BE_RATE_CBR || QByteArray(mode.name) == "VBR 2")
            layouts.insert(1, stereo);
        for (const Channels &layout : layouts) {
            const int rate = layout.channels == 2 ? 44100 : 22050;
            // The lame command keeps the input's rate only when told to at
            // -V 7 and above; ours always keeps it.
            QStringList lame = mode.lame;
            lame << "--noreplaygain"
                 << "--resample" << QString::number(rate / 1000.0) << "-m" << layout.lameMode;
            QTest::addRow("%s, %s", mode.name, layout.name)
                << mode.rateMode << mode.bitRate << mode.quality << rate << layout.channels << layout.mode << lame;
        }
    }
}

void TestBladeEnc::qualityModes()
{
    QFETCH(int, rateMode);
    QFETCH(int, bitRate);
    QFETCH(double, quality);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, channelMode);
    QFETCH(QStringList, lameOptions);
    QString wav;
    // 2.5 s: no whole number of MP3 frames, and several chunks.
    const std::vector<short> pcm = music(rate, channels, 2.5, 0.5, &wav);
    QVERIFY(!pcm.empty());

    const bool variable = rateMode != BE_RATE_CBR;
    BeQualityConfig config = makeQualityConfig(uint32_t(rate), uint8_t(channelMode), uint8_t(rateMode));
    config.bitRate = uint16_t(bitRate);
    config.abrBitRate = uint16_t(bitRate);
    config.vbrQuality = float(quality);
    config.flags = BE_FLAG_ORIGINAL; // as the lame command marks its frames
    const QString file = path(QStringLiteral("quality.mp3"));
    const QString error = encodeRecord(asRecord(&config), pcm, file);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A constant bit rate in any channel mode is the same through the
    // 27-byte record every library version takes.
    if (!variable) {
        BeStreamConfig plain = makeConfig(uint32_t(rate), uint8_t(channelMode), uint16_t(bitRate));
        plain.originalFlag = 1;
        const QString plainFile = path(QStringLiteral("quality-plain.mp3"));
        const QString plainError = encodeRecord(&plain, pcm, plainFile);
        QVERIFY2(plainError.isEmpty(), qPrintable(plainError));
        QVERIFY2(contents(plainFile) == contents(file), "the 27-byte record gives other frames");
    }

    // Exactly the input's frames, at its rate.
    const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(file);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.rate, long(rate));
    QCOMPARE(mp3.channels, channels);
    QCOMPARE(mp3.frames(), qint64(pcm.size()) / channels);

    // ABR and VBR: a "Xing" frame with the seek table and the true frame and
    // byte counts; a constant bit rate's is "Info".
    const QByteArray bytes = contents(file);
    const TestAudio::InfoTag tag = TestAudio::readInfoTag(bytes);
    QVERIFY(tag.found);
    QCOMPARE(tag.name, variable ? QStringLiteral("Xing") : QStringLiteral("Info"));
    QVERIFY(tag.hasLameTag);
    if (variable) {
        QVERIFY(tag.hasToc);
        QCOMPARE(tag.frames, qint64(frameCount(bytes, tag.firstFrameBytes)));
        QCOMPARE(tag.bytes, qint64(bytes.size()));
    }

    if (TestAudio::lameCommand().isEmpty())
        QSKIP("the lame command is not on the PATH: no comparison with it");
    const QString lameFile = path(QStringLiteral("quality-lame.mp3"));
    const QString lameError = TestAudio::runLame(lameOptions, wav, lameFile);
    QVERIFY2(lameError.isEmpty(), qPrintable(lameError));
    const QByteArray lameBytes = contents(lameFile);
    // The audio frames after the info frame, and the info frame itself.
    QCOMPARE(bytes.size(), lameBytes.size());
    QVERIFY2(bytes.mid(tag.firstFrameBytes) == lameBytes.mid(tag.firstFrameBytes), "audio frames differ from lame's");
    QVERIFY2(bytes == lameBytes, "the info frame differs from lame's");
}

// The gain measured on the input and its peak: what beReplayGain gives,
// what the LAME tag holds, and what the lame command writes with the same
// settings; half the level is 6 dB more gain.
void TestBladeEnc::replayGain()
{
    QString wav;
    const std::vector<short> loud = music(44100, 2, 3.0, 0.8, &wav);
    QVERIFY(!loud.empty());
    QString quietWav;
    const std::vector<short> quiet = music(44100, 2, 3.0, 0.4, &quietWav);
    QVERIFY(!quiet.empty());

    BeQualityConfig config = makeQualityConfig(44100, BE_MODE_JOINT_STEREO, BE_RATE_VBR);
    config.flags = BE_FLAG_REPLAY_GAIN | BE_FLAG_ORIGINAL; // original, as the lame command marks its frames
    BeReplayGain loudGain = {};
    const QString loudFile = path(QStringLiteral("gain-loud.mp3"));
    QString error = encodeRecord(asRecord(&config), loud, loudFile, &loudGain);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    BeReplayGain quietGain = {};
    error = encodeRecord(asRecord(&config), quiet, path(QStringLiteral("gain-quiet.mp3")), &quietGain);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QVERIFY(loudGain.valid);
    QVERIFY(quietGain.valid);
    QVERIFY2(std::fabs((quietGain.trackGain - loudGain.trackGain) - 6.02) < 0.25,
             qPrintable(QStringLiteral("%1 dB, %2 dB").arg(loudGain.trackGain).arg(quietGain.trackGain)));
    // The input's peak, exactly.
    const auto peakOf = [](const std::vector<short> &pcm) {
        int peak = 0;
        for (short value : pcm)
            peak = std::max(peak, std::abs(int(value)));
        return float(peak) / 32768.0f;
    };
    QCOMPARE(loudGain.trackPeak, peakOf(loud));
    QCOMPARE(quietGain.trackPeak, peakOf(quiet));

    const QByteArray bytes = contents(loudFile);
    const TestAudio::InfoTag tag = TestAudio::readInfoTag(bytes);
    QVERIFY(tag.hasRadioGain);
    QVERIFY(std::fabs(tag.radioGainDb - loudGain.trackGain) < 0.01);

    // Without the flag nothing is measured.
    config.flags = 0;
    BeReplayGain none = {};
    none.valid = 7;
    error = encodeRecord(asRecord(&config), loud, path(QStringLiteral("gain-none.mp3")), &none);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(none.valid, 0u);
    QVERIFY(!TestAudio::readInfoTag(contents(path(QStringLiteral("gain-none.mp3")))).hasRadioGain);

    // Not before the flush, and not into a record too small for it.
    config.flags = BE_FLAG_REPLAY_GAIN;
    uint32_t samplesPerChunk = 0, bufferSize = 0;
    BeStream stream = 0;
    QCOMPARE(m_init(asRecord(&config), &samplesPerChunk, &bufferSize, &stream), BeStatus(BE_STATUS_OK));
    BeReplayGain early = {};
    early.size = sizeof early;
    QCOMPARE(m_replayGain(stream, &early), BeStatus(BE_STATUS_BAD_STREAM));
    std::vector<uint8_t> buffer(bufferSize);
    uint32_t written = 0;
    QCOMPARE(m_deinit(stream, buffer.data(), &written), BeStatus(BE_STATUS_OK));
    early.size = sizeof early - 1;
    QCOMPARE(m_replayGain(stream, &early), BeStatus(BE_STATUS_BAD_ARGUMENT));
    QCOMPARE(m_replayGain(stream, nullptr), BeStatus(BE_STATUS_BAD_ARGUMENT));
    QCOMPARE(m_close(stream), BeStatus(BE_STATUS_OK));
    QCOMPARE(m_replayGain(stream, &early), BeStatus(BE_STATUS_BAD_ARGUMENT));
    early.size = sizeof early;
    QCOMPARE(m_replayGain(stream, &early), BeStatus(BE_STATUS_BAD_STREAM));

    if (TestAudio::lameCommand().isEmpty())
        QSKIP("the lame command is not on the PATH: no comparison with it");
    const QString lameFile = path(QStringLiteral("gain-lame.mp3"));
    error = TestAudio::runLame({"-V", "2", "--replaygain-fast", "--resample", "44.1"}, wav, lameFile);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(contents(lameFile) == bytes, "the MP3 differs from lame's");
}

void TestBladeEnc::acceptsBitRateLimits_data()
{
    QTest::addColumn<int>("rateMode");
    QTest::addColumn<int>("abr");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");

    // The lame command's own limits, 8 and 320 kbit/s, are taken as they are.
    QTest::newRow("ABR 8") << int(BE_RATE_ABR) << 8 << 0 << 0;
    QTest::newRow("ABR 320") << int(BE_RATE_ABR) << 320 << 0 << 0;
    QTest::newRow("VBR, lowest 8") << int(BE_RATE_VBR) << 0 << 8 << 0;
    QTest::newRow("VBR, highest 320") << int(BE_RATE_VBR) << 0 << 0 << 320;
    QTest::newRow("VBR, 8 to 320") << int(BE_RATE_VBR) << 0 << 8 << 320;
}

void TestBladeEnc::acceptsBitRateLimits()
{
    QFETCH(int, rateMode);
    QFETCH(int, abr);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    BeQualityConfig config = makeQualityConfig(44100, BE_MODE_JOINT_STEREO, uint8_t(rateMode));
    config.abrBitRate = uint16_t(abr);
    config.minBitRate = uint16_t(lowest);
    config.maxBitRate = uint16_t(highest);
    uint32_t samplesPerChunk = 0, bufferSize = 0;
    BeStream stream = 0;
    QCOMPARE(m_init(asRecord(&config), &samplesPerChunk, &bufferSize, &stream), BeStatus(BE_STATUS_OK));
    QVERIFY(stream != 0);
    QCOMPARE(m_close(stream), BeStatus(BE_STATUS_OK));
}

void TestBladeEnc::refusesQualityConfig_data()
{
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("quality");

    // Each row changes one field of a good VBR record.
    QTest::newRow("unknown kind") << QByteArray("kind") << 0x101 << 2.0;
    QTest::newRow("version 0") << QByteArray("version") << 0 << 2.0;
    QTest::newRow("version 2") << QByteArray("version") << 2 << 2.0;
    QTest::newRow("size 29") << QByteArray("size") << 29 << 2.0;
    QTest::newRow("size 8") << QByteArray("size") << 8 << 2.0;
    QTest::newRow("rate mode 3") << QByteArray("rateMode") << 3 << 2.0;
    QTest::newRow("unknown flag") << QByteArray("flags") << 0x20 << 2.0;
    QTest::newRow("mode 4") << QByteArray("channelMode") << 4 << 2.0;
    QTest::newRow("sample rate 999") << QByteArray("sampleRate") << 999 << 2.0;
    QTest::newRow("quality -0.5") << QByteArray() << 0 << -0.5;
    QTest::newRow("quality 10") << QByteArray() << 0 << 10.0;
    QTest::newRow("quality NaN") << QByteArray() << 0 << std::nan("");
    QTest::newRow("quality infinite") << QByteArray() << 0 << HUGE_VAL;
    QTest::newRow("ABR 7") << QByteArray("abr") << 7 << 2.0;
    QTest::newRow("ABR 321") << QByteArray("abr") << 321 << 2.0;
    QTest::newRow("lowest bit rate 4") << QByteArray("min") << 4 << 2.0;
    QTest::newRow("highest bit rate 400") << QByteArray("max") << 400 << 2.0;
    QTest::newRow("lowest above highest") << QByteArray("min-above-max") << 0 << 2.0;
    QTest::newRow("CBR at 0 kbit/s") << QByteArray("cbr0") << 0 << 2.0;
}

void TestBladeEnc::refusesQualityConfig()
{
    QFETCH(QByteArray, change);
    QFETCH(int, value);
    QFETCH(double, quality);
    BeQualityConfig config = makeQualityConfig(44100, BE_MODE_JOINT_STEREO, BE_RATE_VBR);
    config.vbrQuality = float(quality);
    if (change == "kind")
        config.kind = uint32_t(value);
    else if (change == "version")
        config.version = uint16_t(value);
    else if (change == "size")
        config.size = uint16_t(value);
    else if (change == "rateMode")
        config.rateMode = uint8_t(value);
    else if (change == "flags")
        config.flags = uint32_t(value);
    else if (change == "channelMode")
        config.channelMode = uint8_t(value);
    else if (change == "sampleRate")
        config.sampleRate = uint32_t(value);
    else if (change == "abr") {
        config.rateMode = BE_RATE_ABR;
        config.abrBitRate = uint16_t(value);
    } else if (change == "min")
        config.minBitRate = uint16_t(value);
    else if (change == "max")
        config.maxBitRate = uint16_t(value);
    else if (change == "min-above-max") {
        config.minBitRate = 256;
        config.maxBitRate = 128;
    } else if (change == "cbr0") {
        config.rateMode = BE_RATE_CBR;
        config.bitRate = 0;
    }
    uint32_t samplesPerChunk = 0, bufferSize = 0;
    BeStream stream = 0;
    QCOMPARE(m_init(asRecord(&config), &samplesPerChunk, &bufferSize, &stream), BeStatus(BE_STATUS_BAD_CONFIG));
    QCOMPARE(stream, BeStream(0));

    // The same record made good again is taken: the row's one field was the fault.
    BeQualityConfig good = makeQualityConfig(44100, BE_MODE_JOINT_STEREO, BE_RATE_VBR);
    QCOMPARE(m_init(asRecord(&good), &samplesPerChunk, &bufferSize, &stream), BeStatus(BE_STATUS_OK));
    QCOMPARE(m_close(stream), BeStatus(BE_STATUS_OK));
}

void TestBladeEnc::oddTrailingStereoValueIsDropped()
{
    std::vector<short> pcm = tone(44100, 2, 1.0, 1000.0);
    QVERIFY(!pcm.empty());
    // A stray value that would shift every later pair if the library kept it.
    pcm.push_back(32767);
    const QString file = path(QStringLiteral("odd.mp3"));
    const QString error = encode(makeConfig(44100, BE_MODE_STEREO, 128), pcm, file);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(file);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QVERIFY(TestAudio::toneShare(mp3.samples, 2, 0, 44100, 1000.0) > 0.8);
    QVERIFY(TestAudio::toneShare(mp3.samples, 2, 1, 44100, 1000.0) > 0.8);
}

void TestBladeEnc::twoStreamsStayIndependent()
{
    struct Run
    {
        BeStreamConfig config;
        int channels;
        double frequency;
        std::vector<short> pcm;
        QString file;
        BeStream stream = 0;
        uint32_t samplesPerChunk = 0, bufferSize = 0;
        std::vector<uint8_t> buffer;
        QByteArray mp3;
        size_t done = 0;
    };
    Run runs[2];
    runs[0].config = makeConfig(44100, BE_MODE_STEREO, 128);
    runs[0].channels = 2;
    runs[0].frequency = 1000.0;
    runs[1].config = makeConfig(22050, BE_MODE_MONO, 32);
    runs[1].channels = 1;
    runs[1].frequency = 440.0;
    for (int i = 0; i < 2; ++i) {
        Run &run = runs[i];
        run.pcm = tone(int(run.config.sampleRate), run.channels, 3.0, run.frequency);
        QVERIFY(!run.pcm.empty());
        run.file = path(QStringLiteral("independent-%1.mp3").arg(i));
        QCOMPARE(m_init(&run.config, &run.samplesPerChunk, &run.bufferSize, &run.stream), BeStatus(BE_STATUS_OK));
        run.buffer.resize(run.bufferSize);
    }
    QVERIFY(runs[0].stream != runs[1].stream);

    // Alternate chunks between the two streams until both inputs are used up.
    while (runs[0].done < runs[0].pcm.size() || runs[1].done < runs[1].pcm.size()) {
        for (Run &run : runs) {
            if (run.done >= run.pcm.size())
                continue;
            const uint32_t count = uint32_t(std::min<size_t>(run.samplesPerChunk, run.pcm.size() - run.done));
            uint32_t written = 0;
            QCOMPARE(m_encode(run.stream, count, run.pcm.data() + run.done, run.buffer.data(), &written),
                     BeStatus(BE_STATUS_OK));
            run.mp3.append(reinterpret_cast<const char *>(run.buffer.data()), int(written));
            run.done += count;
        }
    }
    for (Run &run : runs) {
        uint32_t written = 0;
        QCOMPARE(m_deinit(run.stream, run.buffer.data(), &written), BeStatus(BE_STATUS_OK));
        run.mp3.append(reinterpret_cast<const char *>(run.buffer.data()), int(written));
        QCOMPARE(m_infoFrame(run.stream, run.buffer.data(), run.bufferSize, &written), BeStatus(BE_STATUS_OK));
        run.mp3.replace(0, int(written), QByteArray(reinterpret_cast<const char *>(run.buffer.data()), int(written)));
    }
    // Closing one leaves the other's handle valid.
    QCOMPARE(m_close(runs[0].stream), BeStatus(BE_STATUS_OK));
    uint32_t written = 0;
    QCOMPARE(m_deinit(runs[1].stream, runs[1].buffer.data(), &written), BeStatus(BE_STATUS_BAD_STREAM));
    QCOMPARE(m_close(runs[1].stream), BeStatus(BE_STATUS_OK));

    for (const Run &run : runs) {
        QFile out(run.file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(run.mp3), qint64(run.mp3.size()));
        out.close();
        const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(run.file);
        QVERIFY2(mp3.ok, qPrintable(mp3.error));
        QCOMPARE(mp3.rate, long(run.config.sampleRate));
        QCOMPARE(mp3.channels, run.channels);
        QCOMPARE(mp3.bitrate, int(run.config.bitRate));
        QVERIFY(std::llabs(mp3.frames() - qint64(run.pcm.size()) / run.channels) <= 2 * MpegFrame);
        for (int channel = 0; channel < run.channels; ++channel)
            QVERIFY(TestAudio::toneShare(mp3.samples, run.channels, channel, long(run.config.sampleRate),
                                         run.frequency) > 0.8);
    }
}

void TestBladeEnc::streamsOnSeveralThreads()
{
    // Each thread opens, feeds, flushes and closes its own streams while the
    // others do the same; every output must come out whole.
    const std::vector<short> pcm = tone(44100, 2, 2.0, 1000.0);
    QVERIFY(!pcm.empty());
    constexpr int Threads = 4;
    QString errors[Threads];
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([this, t, &pcm, &errors] {
            for (int round = 0; round < 2 && errors[t].isEmpty(); ++round)
                errors[t] = encode(makeConfig(44100, BE_MODE_STEREO, 128), pcm,
                                   path(QStringLiteral("thread-%1-%2.mp3").arg(t).arg(round)));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < Threads; ++t) {
        QVERIFY2(errors[t].isEmpty(), qPrintable(errors[t]));
        const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(path(QStringLiteral("thread-%1-1.mp3").arg(t)));
        QVERIFY2(mp3.ok, qPrintable(mp3.error));
        QVERIFY(std::llabs(mp3.frames() - qint64(pcm.size()) / 2) <= 2 * MpegFrame);
        QVERIFY(TestAudio::toneShare(mp3.samples, 2, 1, 44100, 1000.0) > 0.8);
    }
}

void TestBladeEnc::version()
{
    BeVersionRecord record;
    std::memset(&record, 0xa5, sizeof record);
    m_version(&record);
    QCOMPARE(int(record.dllMajor), 1);
    QCOMPARE(int(record.dllMinor), 0);
    // The engine is the libmp3lame this library runs on.
    lame_version_t lame;
    get_lame_version_numerical(&lame);
    QCOMPARE(int(record.engineMajor), lame.major);
    QCOMPARE(int(record.engineMinor), lame.minor);
    for (uint8_t byte : record.reserved)
        QCOMPARE(int(byte), 0);
    m_version(nullptr); // nothing to fill, and no crash
}

QTEST_GUILESS_MAIN(TestBladeEnc)
#include "tst_bladeenc.moc"
