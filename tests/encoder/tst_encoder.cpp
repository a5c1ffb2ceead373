// The encoder component and its worker against the real BLADEENC.DLL (MP3s
// decoded back with libmpg123) and against fake libraries for the failure paths.

#include "ChunkFile.h"
#include "EncoderTestSupport.h"
#include "TestAudio.h"
#include "TestFolders.h"
#include "encoder/EncoderInput.h"
#include "encoder/HandOver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
// Qt is not built with the thread checker: its internal locking is invisible
// to it, so accesses made inside Qt itself are not judged.
extern "C" const char *__tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}
#endif

namespace {

constexpr int MpegFrame = 1152;
constexpr int WaitMs = 120000;
const double ToneHz = 1000.0;

QString quoted(const QStringList &events)
{
    return events.join(QLatin1Char(','));
}

// Opens a FIFO's other end without waiting when the test ends, so a worker
// blocked opening it (the fault under test) is let go rather than hanging the
// test program.
class FifoReleaser
{
public:
    explicit FifoReleaser(const QString &path) : m_path(QFile::encodeName(path)) {}
    ~FifoReleaser()
    {
        for (int mode : {O_WRONLY, O_RDONLY}) {
            const int fd = ::open(m_path.constData(), mode | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    }

private:
    QByteArray m_path;
};

// Puts the current folder back however the test ends.
class CurrentFolderGuard
{
public:
    CurrentFolderGuard() : m_saved(QDir::currentPath()) {}
    ~CurrentFolderGuard() { QDir::setCurrent(m_saved); }

private:
    QString m_saved;
};

// Holds back the worker's next hand-over to the window's thread, as a window
// busy elsewhere would leave it queued: once armed, the next call a worker
// posts is taken out of the queue (held() is true then, and the worker waits
// for it). release() queues it again, to be delivered after whatever the test
// did meanwhile, unless its receiver is gone by then.
class HandOverHold : public QObject
{
public:
    HandOverHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~HandOverHold() override { QCoreApplication::instance()->removeEventFilter(this); }

    void arm() { m_armed = true; }
    bool held() const { return m_held; }
    void release()
    {
        QCoreApplication::instance()->removeEventFilter(this);
        if (m_receiver)
            QMetaObject::invokeMethod(m_receiver, "deliver", Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_armed || m_held || event->type() != QEvent::MetaCall || !qobject_cast<HandOver *>(watched))
            return false;
        m_held = true;
        m_receiver = watched;
        return true;
    }

private:
    bool m_armed = false;
    bool m_held = false;
    QPointer<QObject> m_receiver;
};

} // namespace

class TestEncoder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Real library: what comes out.
    void encodesAtOwnRateAndChannels_data();
    void encodesAtOwnRateAndChannels();
    void headerFlags_data();
    void headerFlags();

    // What the library is given.
    void samplesAndRecordGivenToLibrary_data();
    void samplesAndRecordGivenToLibrary();
    void rawInputs_data();
    void rawInputs();
    void progressClimbsOverLargeInput();
    void largeWritesReachTheFile();

    // Loading.
    void loadBladeDLLNames_data();
    void loadBladeDLLNames();
    void versionsAfterFailedLoads();
    void componentVersionsAndLoadState();
    void missingLibraryThenRetry();

    // Which inputs are encoded whole, which fail, and which are deleted after.
    void inputsWithDeleteAfter_data();
    void inputsWithDeleteAfter();
    void failedEncodeKeepsOlderMp3_data();
    void failedEncodeKeepsOlderMp3();
    void nonRegularFilesRefused_data();
    void nonRegularFilesRefused();
    void mp3ReadyBeforeMove();
    void inputChangedDuringEncodeIsKept_data();
    void inputChangedDuringEncodeIsKept();
    void tagsNotWrittenFailTheTrack();
    void decodeStoppedShortFailsTheTrack_data();
    void decodeStoppedShortFailsTheTrack();
    void inputOpenForWritingIsKept_data();
    void inputOpenForWritingIsKept();

    // The info frame: exact length, and how the worker puts it in place.
    void exactLengthWithInfoFrame_data();
    void exactLengthWithInfoFrame();
    // ABR, VBR and ReplayGain through the worker, with the real library.
    void qualityModes_data();
    void qualityModes();
    void qualityRecordGivenToLibrary_data();
    void qualityRecordGivenToLibrary();
    void infoFrameFromLibrary_data();
    void infoFrameFromLibrary();

    // Failures.
    void libraryFailures_data();
    void libraryFailures();
    void fileFailures_data();
    void fileFailures();
    void handlerFailures_data();
    void handlerFailures();

    // Running encodes.
    void threadedEventsOnMainThread();
    void workerEndNoticeComesOnceBeforeEnd_data();
    void workerEndNoticeComesOnceBeforeEnd();
    void failureWithoutHandlerIsLogged();
    void workerStartedAtOnce();
    void emptyFileIn_data();
    void emptyFileIn();
    void emptyFileOutWritesDotMp3();
    void allowOverWrite_data();
    void allowOverWrite();
    void deleteAfter_data();
    void deleteAfter();
    void monoMixDownThatCancels_data();
    void monoMixDownThatCancels();
    void decodeStoppedShort_data();
    void decodeStoppedShort();
    void cancelDuringEncode_data();
    void cancelDuringEncode();
    void secondExecuteWhileBusyDoesNothing();
    void executeFromEncodeEnd_data();
    void executeFromEncodeEnd();
    void closingDuringEncode_data();
    void closingDuringEncode();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // The names in the temporary folder, sorted: shows a left-over temporary MP3.
    QStringList entries() const
    {
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    QString tone(const QString &name, int format, int rate, int channels, double seconds, double frequency = ToneHz);
    // Writes the input a row of inputsWithDeleteAfter names; empty on failure.
    QString makeInput(const QString &kind);
    // The input's facts once EncoderInput has read it as the worker does.
    struct InputFacts
    {
        qint64 read = -1;
        qint64 declared = -2;
        QString unread = QStringLiteral("(not read)");
        QString stoppedShort = QStringLiteral("(not read)");
    };
    static InputFacts readWhole(const QString &in);
    std::unique_ptr<TvelBladeEncDLL> component(const QString &location, bool threaded, const QString &in,
                                               const QString &out);
    // Runs one encode to its end and gives the failure message ("" for none).
    void run(TvelBladeEncDLL &encoder, EventRecorder &events, QString *failure);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Inputs deleted after their encode go to this Trash, not the user's.
    std::unique_ptr<testfolders::TrashHome> m_home;
};

void TestEncoder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_home = std::make_unique<testfolders::TrashHome>();
    QVERIFY(m_home->isValid());
    QVERIFY2(QFile::exists(binDir() + QStringLiteral("/BLADEENC.DLL")), "the real encoder library is not built");
}

void TestEncoder::cleanup()
{
    m_dir.reset();
    m_home.reset();
}

QString TestEncoder::tone(const QString &name, int format, int rate, int channels, double seconds, double frequency)
{
    const QString file = path(name);
    if (!testaudio::writeTone(file, format, rate, channels, seconds, frequency))
        return QString();
    return file;
}

std::unique_ptr<TvelBladeEncDLL> TestEncoder::component(const QString &location, bool threaded, const QString &in,
                                                        const QString &out)
{
    auto encoder = std::make_unique<TvelBladeEncDLL>(nullptr, location);
    encoder->SetMultiThreaded(threaded);
    encoder->setBitRate(128);
    encoder->setFileIn(in);
    encoder->setFileOut(out);
    return encoder;
}

void TestEncoder::run(TvelBladeEncDLL &encoder, EventRecorder &events, QString *failure)
{
    failure->clear();
    if (!encoder.GetMultiThreaded()) {
        try {
            encoder.Execute();
        } catch (const std::exception &e) {
            *failure = QString::fromUtf8(e.what());
        }
        return;
    }
    encoder.Execute();
    QVERIFY(encoder.currentWorker());
    // The worker waits for every hand-over, so a finished thread has had all
    // its events delivered.
    QPointer<TvelBladeEncDLLThread> worker = encoder.currentWorker();
    QTRY_VERIFY_WITH_TIMEOUT(!worker || worker->isFinished(), WaitMs);
    *failure = events.failure;
}

// ---------------------------------------------------------------------------

void TestEncoder::encodesAtOwnRateAndChannels_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<BladeOptionSet>("options");
    QTest::addColumn<int>("expectedChannels");

    const int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    QTest::newRow("WAV 44.1 kHz stereo") << wav16 << 44100 << 2 << BladeOptionSet() << 2;
    QTest::newRow("WAV 48 kHz mono") << wav16 << 48000 << 1 << BladeOptionSet() << 1;
    QTest::newRow("WAV 24-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_24) << 44100 << 2 << BladeOptionSet() << 2;
    QTest::newRow("AIFF") << (SF_FORMAT_AIFF | SF_FORMAT_PCM_16) << 44100 << 2 << BladeOptionSet() << 2;
    QTest::newRow("WAV 22.05 kHz 8-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_U8) << 22050 << 2 << BladeOptionSet() << 2;
    QTest::newRow("Mono Output from stereo") << wav16 << 44100 << 2 << BladeOptionSet{boMono} << 1;
    QTest::newRow("Mono Output from mono") << wav16 << 32000 << 1 << BladeOptionSet{boMono} << 1;
    // The formats a collection is kept in, each as the tests write it (Opus at 48 kHz).
    for (const testaudio::InputFormat &input : testaudio::inputFormats()) {
        const bool opus = (input.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS;
        QTest::newRow(qPrintable(QStringLiteral("%1 stereo").arg(QLatin1String(input.name))))
            << input.format << (opus ? 48000 : 44100) << 2 << BladeOptionSet() << 2;
    }
    QTest::newRow("Opus mono") << (SF_FORMAT_OGG | SF_FORMAT_OPUS) << 48000 << 1 << BladeOptionSet() << 1;
}

void TestEncoder::encodesAtOwnRateAndChannels()
{
    QFETCH(int, format);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(BladeOptionSet, options);
    QFETCH(int, expectedChannels);
    const double seconds = 2.5;
    const QString in = tone(QStringLiteral("in.audio"), format, rate, channels, seconds);
    QVERIFY(!in.isEmpty());
    const QString out = path(QStringLiteral("out.mp3"));

    auto encoder = component(QString(), false, in, out);
    encoder->setBladeOptions(options);
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QCOMPARE(events.fileSize, qint32(QFileInfo(out).size()));
    const testaudio::Mp3Info mp3 = testaudio::decodeMp3(out);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.rate, long(rate));
    QCOMPARE(mp3.channels, expectedChannels);
    const qint64 inputFrames = qint64(seconds * rate);
    QVERIFY2(std::llabs(mp3.frames() - inputFrames) <= 2 * MpegFrame,
             qPrintable(QStringLiteral("%1 frames decoded from %2").arg(mp3.frames()).arg(inputFrames)));
    for (int channel = 0; channel < expectedChannels; ++channel) {
        const double share = testaudio::toneShare(mp3.samples, expectedChannels, channel, rate, ToneHz);
        QVERIFY2(share > 0.8, qPrintable(QStringLiteral("channel %1: %2").arg(channel).arg(share)));
    }
}

void TestEncoder::headerFlags_data()
{
    QTest::addColumn<BladeOptionSet>("options");

    QTest::newRow("none") << BladeOptionSet();
    QTest::newRow("private") << BladeOptionSet{boPrivate};
    QTest::newRow("CRC") << BladeOptionSet{boCRC};
    QTest::newRow("copyright") << BladeOptionSet{boCopyRight};
    QTest::newRow("original") << BladeOptionSet{boOriginal};
    QTest::newRow("all four") << BladeOptionSet{boPrivate, boCRC, boCopyRight, boOriginal};
    QTest::newRow("options that touch no flag") << BladeOptionSet{boCopy, boQuitAfter, boAllowOverWrite};
}

void TestEncoder::headerFlags()
{
    QFETCH(BladeOptionSet, options);
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.0);
    QVERIFY(!in.isEmpty());
    const QString out = path(QStringLiteral("out.mp3"));
    auto encoder = component(QString(), false, in, out);
    encoder->setBladeOptions(options);
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const testaudio::Mp3Info mp3 = testaudio::decodeMp3(out);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.isPrivate, options.contains(boPrivate));
    QCOMPARE(mp3.crc, options.contains(boCRC));
    QCOMPARE(mp3.copyright, options.contains(boCopyRight));
    QCOMPARE(mp3.original, options.contains(boOriginal));
    QCOMPARE(mp3.bitrate, 128);
}

// ---------------------------------------------------------------------------

void TestEncoder::samplesAndRecordGivenToLibrary_data()
{
    QTest::addColumn<QString>("kind"); // how the input file is made
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<BladeOptionSet>("options");
    QTest::addColumn<EncodeQuality::StereoMode>("stereoMode");
    QTest::addColumn<int>("expectedRate");
    QTest::addColumn<int>("expectedMode");

    using Stereo = EncodeQuality::StereoMode;
    const int joint = BE_MODE_JOINT_STEREO;
    QTest::newRow("WAV stereo") << "wav" << 2 << 44100 << BladeOptionSet() << Stereo::JointStereo << 44100 << joint;
    QTest::newRow("WAV stereo, coded as two channels")
        << "wav" << 2 << 44100 << BladeOptionSet() << Stereo::Stereo << 44100 << int(BE_MODE_STEREO);
    QTest::newRow("WAV mono 48 kHz") << "wav" << 1 << 48000 << BladeOptionSet() << Stereo::JointStereo << 48000
                                     << int(BE_MODE_MONO);
    QTest::newRow("AIFF stereo, big-endian samples")
        << "aiff" << 2 << 22050 << BladeOptionSet() << Stereo::JointStereo << 22050 << joint;
    QTest::newRow("WAV stereo mixed down")
        << "wav" << 2 << 44100 << BladeOptionSet{boMono} << Stereo::Stereo << 44100 << int(BE_MODE_MONO);
    QTest::newRow("AIFF mono, Mono Output")
        << "aiff" << 1 << 16000 << BladeOptionSet{boMono} << Stereo::JointStereo << 16000 << int(BE_MODE_MONO);
    // Float samples scaled by 32768, held to the 16-bit range: +1.0 gives 32767, -1.0 gives -32768.
    QTest::newRow("WAV 32-bit float, full scale")
        << "float32" << 2 << 44100 << BladeOptionSet() << Stereo::JointStereo << 44100 << joint;
    QTest::newRow("WAV 64-bit float, full scale")
        << "float64" << 1 << 48000 << BladeOptionSet() << Stereo::JointStereo << 48000 << int(BE_MODE_MONO);
    QTest::newRow("raw bytes") << "raw" << 2 << 0 << BladeOptionSet() << Stereo::Stereo << 44100 << int(BE_MODE_STEREO);
    QTest::newRow("raw bytes mixed down")
        << "raw" << 2 << 0 << BladeOptionSet{boMono} << Stereo::JointStereo << 44100 << int(BE_MODE_MONO);
}

void TestEncoder::samplesAndRecordGivenToLibrary()
{
    QFETCH(QString, kind);
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(BladeOptionSet, options);
    QFETCH(EncodeQuality::StereoMode, stereoMode);
    QFETCH(int, expectedRate);
    QFETCH(int, expectedMode);

    FakeLibrary fake;
    QVERIFY(fake.isValid());
    FakeScript script = encoderScript();
    script.samplesPerChunk = 1000; // several chunks, and a short last one
    fake.configure(script);

    // Samples the library should get, and the file that holds them.
    std::vector<qint16> fileSamples = noise(2345, channels);
    const QString in = path(QStringLiteral("in.") + kind);
    if (kind.startsWith(QLatin1String("float"))) {
        // The noise exactly (16-bit values over 32768), after full scale and beyond.
        const std::vector<std::pair<double, qint16>> edges = {
            {1.0, 32767}, {-1.0, -32768}, {1.5, 32767}, {-2.0, -32768}};
        std::vector<double> values;
        for (qint16 sample : fileSamples)
            values.push_back(sample / 32768.0);
        for (size_t i = 0; i < edges.size(); ++i) {
            values[i] = edges[i].first;
            fileSamples[i] = edges[i].second;
        }
        const int bits = kind == QLatin1String("float64") ? 64 : 32;
        QVERIFY(testaudio::ChunkFile::riff()
                    .chunk("fmt ", testaudio::waveFormat(testaudio::WaveFormatFloat, quint16(channels), quint32(rate),
                                                         quint16(bits)))
                    .chunk("data", testaudio::floatSamples(values, bits))
                    .write(in));
    } else if (kind == QLatin1String("raw")) {
        QByteArray bytes;
        for (qint16 sample : fileSamples) {
            bytes.append(char(quint16(sample) & 0xff));
            bytes.append(char(quint16(sample) >> 8));
        }
        QVERIFY(writeBytes(in, bytes));
    } else {
        const int format =
            kind == QLatin1String("wav") ? SF_FORMAT_WAV | SF_FORMAT_PCM_16 : SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
        QVERIFY(testaudio::writeSamples(in, format, rate, channels, fileSamples));
    }
    std::vector<qint16> expected = fileSamples;
    if (options.contains(boMono) && channels == 2) {
        expected.clear();
        for (size_t i = 0; i + 1 < fileSamples.size(); i += 2)
            expected.push_back(qint16((int(fileSamples[i]) + int(fileSamples[i + 1])) / 2));
    }

    auto encoder = component(fake.location(), false, in, path(QStringLiteral("out.mp3")));
    encoder->setBitRate(192);
    encoder->setBladeOptions(options);
    EncodeQuality quality;
    quality.stereoMode = stereoMode;
    encoder->setQuality(quality);
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const BeStreamConfig config = fake.lastConfig();
    QCOMPARE(config.kind, 0u);
    QCOMPARE(int(config.sampleRate), expectedRate);
    QCOMPARE(int(config.channelMode), expectedMode);
    QCOMPARE(int(config.bitRate), 192);
    QCOMPARE(fake.sampleCount(), quint64(expected.size()));
    QCOMPARE(fake.sampleHash(), sampleHash(expected));
    QCOMPARE(events.percents.last(), 100);
}

void TestEncoder::rawInputs_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("percents");

    // Pieces of 2000 bytes (1000 samples per chunk). An empty input fails
    // (inputsWithDeleteAfter).
    QTest::newRow("odd length") << 10001 << QList<int>{19, 39, 59, 79, 99, 100};
    QTest::newRow("one short piece") << 999 << QList<int>{100};
    QTest::newRow("whole pieces") << 6000 << QList<int>{33, 66, 100};
}

void TestEncoder::rawInputs()
{
    QFETCH(int, size);
    QFETCH(QList<int>, percents);

    FakeLibrary fake;
    QVERIFY(fake.isValid());
    FakeScript script = encoderScript();
    script.samplesPerChunk = 1000;
    script.bytesPerChunk = 300;
    script.flushBytes = 77;
    fake.configure(script);

    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xff); // nothing libsndfile would take for audio
    const QString in = path(QStringLiteral("in.bin"));
    QVERIFY(writeBytes(in, bytes));
    const QString out = path(QStringLiteral("out.mp3"));

    auto encoder = component(fake.location(), true, in, out);
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // Every byte as 16-bit little-endian samples; an odd last byte is read but not encoded.
    const std::vector<qint16> expected = littleEndianSamples(bytes);
    QCOMPARE(fake.sampleCount(), quint64(expected.size()));
    QCOMPARE(fake.sampleHash(), sampleHash(expected));
    QCOMPARE(events.percents, percents);
    const qint32 chunkBytes = qint32(percents.size()) * 300;
    QCOMPARE(events.fileSize, chunkBytes + 77);
    QCOMPARE(QFileInfo(out).size(), qint64(events.fileSize));
    const BeStreamConfig config = fake.lastConfig();
    QCOMPARE(config.sampleRate, 44100u);
    QCOMPARE(int(config.channelMode), int(BE_MODE_JOINT_STEREO));
}

void TestEncoder::progressClimbsOverLargeInput()
{
    FakeLibrary fake;
    QVERIFY(fake.isValid());
    FakeScript script = encoderScript();
    script.samplesPerChunk = 333333;
    script.bytesPerChunk = 0;
    script.flushBytes = 0;
    fake.configure(script);

    // 100,000,000 bytes of zeros, sparse on disk.
    const QString in = path(QStringLiteral("large.raw"));
    {
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(100000000));
    }
    auto encoder = component(fake.location(), true, in, path(QStringLiteral("out.mp3")));
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QCOMPARE(events.percents.size(), 151); // 150 whole pieces of 666,666 bytes and one of 100
    for (int i = 1; i < events.percents.size(); ++i)
        QVERIFY(events.percents[i] >= events.percents[i - 1]);
    QCOMPARE(events.percents.first(), 0);
    QCOMPARE(events.percents.last(), 100);
    QCOMPARE(fake.sampleCount(), quint64(50000000));
}

void TestEncoder::largeWritesReachTheFile()
{
    FakeLibrary fake;
    QVERIFY(fake.isValid());
    FakeScript script = encoderScript();
    script.samplesPerChunk = 10000;
    script.outputBufferSize = 4 << 20;
    script.bytesPerChunk = 4 << 20;
    script.flushBytes = 3 << 20;
    fake.configure(script);

    const QString in = path(QStringLiteral("in.raw"));
    QVERIFY(writeBytes(in, QByteArray(20000 * 5, '\x01')));
    const QString out = path(QStringLiteral("out.mp3"));
    auto encoder = component(fake.location(), true, in, out);
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const qint64 expected = 5 * (qint64(4) << 20) + (qint64(3) << 20);
    QCOMPARE(QFileInfo(out).size(), expected);
    QCOMPARE(qint64(events.fileSize), expected);
}

// ---------------------------------------------------------------------------

void TestEncoder::loadBladeDLLNames_data()
{
    QTest::addColumn<QString>("location"); // <bin> and <tmp> stand for the folders
    QTest::addColumn<QString>("failure");  // "" for a load that works

    QTest::newRow("empty: BLADEENC.DLL through the library search") << ""
                                                                    << "";
    QTest::newRow("folder") << "<bin>"
                            << "";
    QTest::newRow("folder with a trailing separator") << "<bin>/"
                                                      << "";
    QTest::newRow("path with .DLL used unchanged") << "<bin>/BLADEENC.DLL"
                                                   << "";
    QTest::newRow("folder named with lower-case .dll") << "<tmp>/enc.dll"
                                                       << "";
    QTest::newRow("missing folder") << "<tmp>/nowhere"
                                    << "Unable to load BLade DLL :<tmp>/nowhere/BLADEENC.DLL";
    QTest::newRow("missing lower-case .dll path is a folder")
        << "<tmp>/bladeenc.dll"
        << "Unable to load BLade DLL :<tmp>/bladeenc.dll/BLADEENC.DLL";
    QTest::newRow("missing .DLL path") << "<tmp>/Enc.DLL"
                                       << "Unable to load BLade DLL :<tmp>/Enc.DLL";
    QTest::newRow(".DLL anywhere in the name") << "<tmp>/x.DLLs/lib.so"
                                               << "Unable to load BLade DLL :<tmp>/x.DLLs/lib.so";
    QTest::newRow("not a library") << "<tmp>/text.DLL"
                                   << "Unable to load BLade DLL :<tmp>/text.DLL";
    QTest::newRow("library without beVersion") << "<fakes>/noversion"
                                               << "Unable to get BladeEnc interface";
}

void TestEncoder::loadBladeDLLNames()
{
    QFETCH(QString, location);
    QFETCH(QString, failure);
    const auto expand = [this](QString text) {
        return text.replace(QLatin1String("<bin>"), binDir())
            .replace(QLatin1String("<tmp>"), m_dir->path())
            .replace(QLatin1String("<fakes>"), binDir() + QStringLiteral("/fakes"));
    };
    location = expand(location);
    failure = expand(failure);
    // A folder whose name ends in lower-case ".dll", holding the library.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("enc.dll")));
    QVERIFY(QFile::link(binDir() + QStringLiteral("/BLADEENC.DLL"), path(QStringLiteral("enc.dll/BLADEENC.DLL"))));
    QVERIFY(writeBytes(path(QStringLiteral("text.DLL")), "not an ELF file"));

    QString thrown;
    std::unique_ptr<TvelBladeEncDLLThread> worker;
    try {
        worker = std::make_unique<TvelBladeEncDLLThread>(true, location);
    } catch (const std::exception &e) {
        thrown = QString::fromUtf8(e.what());
    }
    QCOMPARE(thrown, failure);
    if (failure.isEmpty()) {
        QVERIFY(worker->GetDLLLoaded());
        QCOMPARE(worker->getDLLLocation(), location);
        QVERIFY(worker->GetDLLVersion().startsWith(QLatin1String("1.")));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$")).match(worker->GetEngineVersion()).hasMatch());
        QVERIFY(!worker->isRunning());
    }
}

void TestEncoder::versionsAfterFailedLoads()
{
    TvelBladeEncDLLThread worker(true, fakeLocation(QStringLiteral("fake")));
    QCOMPARE(worker.GetDLLVersion(), QStringLiteral("9.12"));
    QCOMPARE(worker.GetEngineVersion(), QStringLiteral("7.3"));
    worker.SetNothingStr(QStringLiteral("1.0"));
    QVERIFY(worker.setProperty("DLLVersion", QStringLiteral("1.0")));
    QCOMPARE(worker.property("DLLVersion").toString(), QStringLiteral("9.12"));

    const auto loadFails = [&worker](const QString &location) {
        try {
            worker.LoadBladeDLL(location);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    QCOMPARE(loadFails(binDir()), QStringLiteral("DLL Already Lodaed!"));
    QCOMPARE(worker.GetDLLVersion(), QStringLiteral("9.12"));

    worker.FreeBladeDLL();
    QVERIFY(!worker.GetDLLLoaded());
    const QString missing = path(QStringLiteral("none"));
    QCOMPARE(loadFails(missing),
             QStringLiteral("Unable to load BLade DLL :") + missing + QStringLiteral("/BLADEENC.DLL"));
    QCOMPARE(worker.GetDLLVersion(), QStringLiteral("0."));
    QVERIFY(!worker.GetDLLLoaded());

    QCOMPARE(loadFails(fakeLocation(QStringLiteral("noversion"))), QStringLiteral("Unable to get BladeEnc interface"));
    QCOMPARE(worker.GetDLLVersion(), QStringLiteral("0.0"));
    QVERIFY(!worker.GetDLLLoaded());

    // Writing DLLLoaded loads from the worker's own location.
    worker.setDLLLocation(binDir());
    worker.SetDLLLoaded(true);
    QVERIFY(worker.GetDLLLoaded());
    QVERIFY(worker.GetDLLVersion().startsWith(QLatin1String("1.")));
    worker.SetDLLLoaded(false);
    QVERIFY(!worker.GetDLLLoaded());

    // With nothing loaded the encode refuses at once, after its input check.
    worker.setFileIn(path(QStringLiteral("in.wav")));
    worker.setFileOut(path(QStringLiteral("out.mp3")));
    EventRecorder events;
    events.attach(worker);
    QString thrown;
    try {
        worker.Execute();
    } catch (const std::exception &e) {
        thrown = QString::fromUtf8(e.what());
    }
    QCOMPARE(thrown, QStringLiteral("BladeEncDLL was not able to load!"));
    QCOMPARE(quoted(events.events), QStringLiteral("notice"));
    QVERIFY(!QFile::exists(path(QStringLiteral("out.mp3"))));
}

void TestEncoder::componentVersionsAndLoadState()
{
    FakeLibrary fake;
    QVERIFY(fake.isValid());
    fake.configure(encoderScript());
    const QString in = path(QStringLiteral("in.raw"));
    QVERIFY(writeBytes(in, QByteArray(5000, '\x02')));

    auto encoder = component(fake.location(), true, in, path(QStringLiteral("out.mp3")));
    QCOMPARE(encoder->GetDLLVersion(), QStringLiteral("N/A"));
    QCOMPARE(encoder->GetEngineVersion(), QStringLiteral("N/A"));
    QVERIFY(!encoder->GetLoadDLL());
    encoder->SetLoadDLL(true); // no worker yet: nothing happens
    QVERIFY(!encoder->GetLoadDLL());
    QVERIFY(!encoder->currentWorker());
    QVERIFY(encoder->setProperty("DLLVersion", QStringLiteral("1.0")));
    QCOMPARE(encoder->property("DLLVersion").toString(), QStringLiteral("N/A"));

    QVERIFY(encoder->setProperty("BladeOptions", QVariant::fromValue(BladeOptionSet{boCRC, boOriginal})));
    QCOMPARE(encoder->getBladeOptions().bits(), quint16(0x0042));
    QCOMPARE(BladeOptionSet::fromBits(0xffff).bits(), quint16(0x01ff));

    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // The finished worker stays current, so its versions stay readable.
    QCOMPARE(encoder->GetDLLVersion(), QStringLiteral("9.12"));
    QCOMPARE(encoder->property("EngineVersion").toString(), QStringLiteral("7.3"));
    QVERIFY(encoder->property("DLLLoaded").toBool());
    QString thrown;
    try {
        encoder->SetLoadDLL(true);
    } catch (const std::exception &e) {
        thrown = QString::fromUtf8(e.what());
    }
    QCOMPARE(thrown, QStringLiteral("DLL Already Lodaed!"));
    encoder->SetLoadDLL(false);
    QVERIFY(!encoder->GetLoadDLL());
    QCOMPARE(encoder->GetDLLVersion(), QStringLiteral("N/A"));
    encoder->SetLoadDLL(true);
    QCOMPARE(encoder->GetDLLVersion(), QStringLiteral("9.12"));
}

void TestEncoder::missingLibraryThenRetry()
{
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.5);
    QVERIFY(!in.isEmpty());
    const QString missing = path(QStringLiteral("lib"));
    auto encoder = component(missing, true, in, path(QStringLiteral("out.mp3")));
    EventRecorder events;
    events.attach(*encoder);

    QString thrown;
    try {
        encoder->Execute();
    } catch (const std::exception &e) {
        thrown = QString::fromUtf8(e.what());
    }
    QCOMPARE(thrown, QStringLiteral("Unable to load BLade DLL :") + missing + QStringLiteral("/BLADEENC.DLL"));
    QVERIFY(!encoder->isBusy());
    QVERIFY(!encoder->currentWorker());
    QVERIFY(events.events.isEmpty());

    // The library is put in place: the next Execute tries again.
    QVERIFY(QDir().mkpath(missing));
    QVERIFY(QFile::link(binDir() + QStringLiteral("/BLADEENC.DLL"), missing + QStringLiteral("/BLADEENC.DLL")));
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(events.count(QStringLiteral("end")), 1);
}

// ---------------------------------------------------------------------------

QString TestEncoder::makeInput(const QString &kind)
{
    using testaudio::ChunkFile;
    const int pcm16 = SF_FORMAT_PCM_16;
    const auto sndfile = [this](int format, int rate, double frequency) {
        return tone(QStringLiteral("in.wav"), format, rate, 2, 2.0, frequency);
    };
    const auto bytes = [this](const ChunkFile &file, const char *name) {
        const QString in = path(QString::fromLatin1(name));
        return file.write(in) ? in : QString();
    };
    const QByteArray fmt = testaudio::waveFormat(testaudio::WaveFormatPcm, 2, 44100, 16);
    const QByteArray twoSeconds = testaudio::toneBytes(44100, 2, 2.0, ToneHz);
    const QByteArray oneSecond = testaudio::toneBytes(44100, 2, 1.0, ToneHz);
    const QByteArray silence(4000, '\0');
    const auto wavWithFormat = [&](const QByteArray &format) {
        return bytes(ChunkFile::riff().chunk("fmt ", format).chunk("data", silence), "in.wav");
    };
    const auto aiffWithCommon = [&](const QByteArray &common) {
        return bytes(ChunkFile::form().chunk("COMM", common).chunk("SSND", testaudio::aiffSoundHeader() + silence),
                     "in.aiff");
    };

    if (kind == QLatin1String("float32"))
        return sndfile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, ToneHz);
    if (kind == QLatin1String("raw tone")) {
        const QString in = path(QStringLiteral("in.raw"));
        return writeBytes(in, twoSeconds) ? in : QString();
    }
    // Written moments before the encode, as by a recorder still at work.
    if (kind == QLatin1String("modified 2 s ago")) {
        const QString in = sndfile(SF_FORMAT_WAV | pcm16, 44100, ToneHz);
        return testaudio::settleFile(in, 2) ? in : QString();
    }
    if (kind == QLatin1String("WAV without samples")) {
        const QString in = path(QStringLiteral("in.wav"));
        return testaudio::writeSamples(in, SF_FORMAT_WAV | pcm16, 44100, 2, std::vector<qint16>()) ? in : QString();
    }
    if (kind == QLatin1String("0 bytes")) {
        const QString in = path(QStringLiteral("in.raw"));
        return writeBytes(in, QByteArray()) ? in : QString();
    }
    // A tone with ten samples (five frames) at 1.5, beyond full scale.
    if (kind == QLatin1String("float32 above full scale")) {
        std::vector<double> values(size_t(2 * 88200));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = 0.5 * std::sin(2.0 * M_PI * ToneHz * double(i / 2) / 44100.0);
        std::fill(values.begin() + 2000, values.begin() + 2010, 1.5);
        return bytes(ChunkFile::riff()
                         .chunk("fmt ", testaudio::waveFormat(testaudio::WaveFormatFloat, 2, 44100, 32))
                         .chunk("data", testaudio::floatSamples(values, 32)),
                     "in.wav");
    }
    if (kind == QLatin1String("float64"))
        return sndfile(SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 44100, ToneHz);
    if (kind == QLatin1String("extensible float32"))
        return sndfile(SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 44100, ToneHz);
    if (kind == QLatin1String("8 kHz"))
        return sndfile(SF_FORMAT_WAV | pcm16, 8000, 440.0);
    if (kind == QLatin1String("11.025 kHz"))
        return sndfile(SF_FORMAT_WAV | pcm16, 11025, 440.0);
    if (kind == QLatin1String("88.2 kHz"))
        return sndfile(SF_FORMAT_WAV | pcm16, 88200, ToneHz);
    if (kind == QLatin1String("96 kHz"))
        return sndfile(SF_FORMAT_WAV | pcm16, 96000, ToneHz);
    // Recorders that stop before writing their sizes leave 0 or 0xFFFFFFFF.
    if (kind == QLatin1String("unfinished, sizes 0"))
        return bytes(ChunkFile::riff().declareSize(0).chunk("fmt ", fmt).rawChunk("data", 0, twoSeconds), "in.wav");
    if (kind == QLatin1String("unfinished, sizes 0xFFFFFFFF"))
        return bytes(
            ChunkFile::riff().declareSize(0xffffffff).chunk("fmt ", fmt).rawChunk("data", 0xffffffff, twoSeconds),
            "in.wav");
    if (kind == QLatin1String("unfinished AIFF, sizes 0"))
        return bytes(
            ChunkFile::form()
                .declareSize(0)
                .chunk("COMM", testaudio::aiffCommon(2, 0, 16, 44100))
                .rawChunk("SSND", 0, testaudio::aiffSoundHeader() + testaudio::toneBytes(44100, 2, 2.0, ToneHz, true)),
            "in.aiff");
    if (kind == QLatin1String("chunks after the data"))
        return bytes(ChunkFile::riff()
                         .chunk("fmt ", fmt)
                         .chunk("data", twoSeconds)
                         .chunk("LIST", QByteArray("INFOISFT\x05\0\0\0tool\0", 17)),
                     "in.wav");
    if (kind == QLatin1String("audio after the declared data"))
        return bytes(ChunkFile::riff().chunk("fmt ", fmt).rawChunk("data", quint32(oneSecond.size()), twoSeconds),
                     "in.wav");
    if (kind == QLatin1String("audio after the RIFF chunk"))
        return bytes(ChunkFile::riff().chunk("fmt ", fmt).chunk("data", oneSecond).append(oneSecond), "in.wav");
    // Bytes before the header: libsndfile skips an ID3v2 tag but not zeros.
    if (kind == QLatin1String("ID3v2 tag before RIFF"))
        return bytes(
            ChunkFile().append(testaudio::id3v2Tag(1024)).beginRiff().chunk("fmt ", fmt).chunk("data", twoSeconds),
            "in.wav");
    if (kind == QLatin1String("zeros before RIFF"))
        return bytes(ChunkFile().append(QByteArray(64, '\0')).beginRiff().chunk("fmt ", fmt).chunk("data", twoSeconds),
                     "in.wav");
    // RF64 keeps its sizes in the ds64 chunk; the data chunk's says "see ds64".
    if (kind == QLatin1String("RF64"))
        return bytes(ChunkFile::rf64()
                         .ds64(quint64(twoSeconds.size()), 88200)
                         .chunk("fmt ", fmt)
                         .rawChunk("data", 0xffffffffu, twoSeconds),
                     "in.wav");
    if (kind == QLatin1String("RF64, stale ds64"))
        return bytes(ChunkFile::rf64()
                         .ds64(quint64(oneSecond.size()), 44100, quint64(oneSecond.size()) + 72)
                         .chunk("fmt ", fmt)
                         .rawChunk("data", 0xffffffffu, twoSeconds),
                     "in.wav");
    if (kind == QLatin1String("RF64, ds64 zero"))
        return bytes(ChunkFile::rf64().ds64(0, 0, 0).chunk("fmt ", fmt).rawChunk("data", 0xffffffffu, twoSeconds),
                     "in.wav");
    if (kind == QLatin1String("Wave64"))
        return bytes(ChunkFile::wave64().chunk("fmt ", fmt).chunk("data", twoSeconds), "in.w64");
    if (kind == QLatin1String("Wave64, bytes after its chunks"))
        return bytes(ChunkFile::wave64().chunk("fmt ", fmt).chunk("data", twoSeconds).append(oneSecond.left(1000)),
                     "in.w64");
    if (kind == QLatin1String("LIST chunk past the end"))
        return bytes(ChunkFile::riff().chunk("fmt ", fmt).chunk("data", twoSeconds).rawChunk("LIST", 1000, "INFOISFT"),
                     "in.wav");
    if (kind == QLatin1String("data chunk past the end"))
        return bytes(ChunkFile::riff()
                         .chunk("fmt ", fmt)
                         .rawChunk("data", quint32(twoSeconds.size() + oneSecond.size()), twoSeconds),
                     "in.wav");
    if (kind == QLatin1String("AIFF, SSND offset past its end"))
        return bytes(
            ChunkFile::form()
                .chunk("COMM", testaudio::aiffCommon(2, 88200, 16, 44100))
                .chunk("SSND", testaudio::aiffSoundHeader(400000) + testaudio::toneBytes(44100, 2, 2.0, ToneHz, true)),
            "in.aiff");
    // Block-coded audio as libsndfile writes it (whole blocks, a fact chunk),
    // and the same with its last block cut short.
    if (kind == QLatin1String("MS ADPCM"))
        return sndfile(SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 44100, ToneHz);
    if (kind == QLatin1String("MS ADPCM, last block cut short")) {
        const QString whole = sndfile(SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 44100, ToneHz);
        QFile file(whole);
        if (whole.isEmpty() || !file.open(QIODevice::ReadOnly))
            return QString();
        const QByteArray written = file.readAll();
        file.remove();
        ChunkFile cut = ChunkFile::riff();
        for (const auto &[id, body] : testaudio::riffChunks(written))
            cut.chunk(id.constData(), id == "data" ? body.left(body.size() - 1000) : body);
        return bytes(cut, "in.wav");
    }
    if (kind == QLatin1String("IMA ADPCM"))
        return sndfile(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 44100, ToneHz);
    if (kind == QLatin1String("FLAC"))
        return sndfile(SF_FORMAT_FLAC | pcm16, 44100, ToneHz);
    if (kind == QLatin1String("FLAC cut short")) {
        const QString in = tone(QStringLiteral("in.flac"), SF_FORMAT_FLAC | pcm16, 44100, 2, 2.0, ToneHz);
        QFile file(in);
        return !in.isEmpty() && file.resize(file.size() / 2) && testaudio::settleFile(in) ? in : QString();
    }
    // Eight bytes inside a frame in the middle changed: the decoder stops there.
    if (kind == QLatin1String("FLAC damaged in its middle")) {
        const QString in = tone(QStringLiteral("in.flac"), SF_FORMAT_FLAC | pcm16, 44100, 2, 2.0, ToneHz);
        QFile file(in);
        if (in.isEmpty() || !file.open(QIODevice::ReadWrite))
            return QString();
        QByteArray flac = file.readAll();
        for (qsizetype i = flac.size() / 2; i < flac.size() / 2 + 8; ++i)
            flac[i] = char(flac[i] ^ 0x5a);
        return file.seek(0) && file.write(flac) == flac.size() && file.flush() && testaudio::settleFile(in) ? in
                                                                                                            : QString();
    }
    if (kind == QLatin1String("Ogg Vorbis"))
        return tone(QStringLiteral("in.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 2.0, ToneHz);
    if (kind == QLatin1String("Opus")) {
        const QString in = path(QStringLiteral("in.opus"));
        return testaudio::writeOpusTone(in, 2, 2.0, ToneHz) ? in : QString();
    }
    if (kind == QLatin1String("Ogg Vorbis, two files chained")) {
        const QByteArray one = testaudio::toneFileBytes(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 1.0, ToneHz);
        const QString in = path(QStringLiteral("in.ogg"));
        return !one.isEmpty() && writeBytes(in, one + one) ? in : QString();
    }
    if (kind == QLatin1String("WAV, 0 channels"))
        return wavWithFormat(testaudio::waveFormat(testaudio::WaveFormatPcm, 0, 44100, 16));
    if (kind == QLatin1String("WAV, 2000 channels"))
        return wavWithFormat(testaudio::waveFormat(testaudio::WaveFormatPcm, 2000, 44100, 16));
    if (kind == QLatin1String("WAV, rate 0"))
        return wavWithFormat(testaudio::waveFormat(testaudio::WaveFormatPcm, 2, 0, 16));
    if (kind == QLatin1String("WAV, rate 4000000000"))
        return wavWithFormat(testaudio::waveFormat(testaudio::WaveFormatPcm, 2, 4000000000u, 16));
    if (kind == QLatin1String("WAV, 0 bits"))
        return wavWithFormat(testaudio::waveFormat(testaudio::WaveFormatPcm, 2, 44100, 0));
    if (kind == QLatin1String("WAV, unknown format tag"))
        return wavWithFormat(testaudio::waveFormat(0x1234, 2, 44100, 16));
    if (kind == QLatin1String("WAV cut at 20 bytes"))
        return bytes(ChunkFile::riff().chunk("fmt ", fmt).chunk("data", twoSeconds).truncate(20), "in.wav");
    if (kind == QLatin1String("AIFF, 0 channels"))
        return aiffWithCommon(testaudio::aiffCommon(0, 1000, 16, 44100));
    if (kind == QLatin1String("AIFF, rate 0"))
        return aiffWithCommon(testaudio::aiffCommon(2, 1000, 16, 0));
    if (kind == QLatin1String("AIFF cut at 20 bytes"))
        return bytes(ChunkFile::form()
                         .chunk("COMM", testaudio::aiffCommon(2, 1000, 16, 44100))
                         .chunk("SSND", testaudio::aiffSoundHeader() + silence)
                         .truncate(20),
                     "in.aiff");
    return QString();
}

TestEncoder::InputFacts TestEncoder::readWhole(const QString &in)
{
    InputFacts facts;
    EncoderInput input;
    input.open(in, false);
    const quint64 piece = input.prepare(MpegFrame * 2);
    std::vector<qint16> samples(MpegFrame * 2);
    for (quint64 done = 0; done < input.totalBytes(); done += piece) {
        if (input.read(std::min(piece, input.totalBytes() - done), samples.data()) < 0)
            return facts;
    }
    facts.read = input.framesRead();
    facts.declared = input.framesDeclared();
    facts.unread = input.unreadAudio();
    facts.stoppedShort = input.decodeStoppedShort();
    return facts;
}

void TestEncoder::inputsWithDeleteAfter_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mp3Rate");      // 0: the encode fails
    QTest::addColumn<double>("seconds");   // the MP3's expected length
    QTest::addColumn<double>("frequency"); // its tone
    QTest::addColumn<QString>("message");  // the failure; ending in ": ", a reason follows
    QTest::addColumn<bool>("inputDeleted");
    QTest::addColumn<qint64>("declared"); // EncoderInput's framesDeclared()
    QTest::addColumn<QString>("reason");  // a distinctive part of why the input is kept

    const QString refused = QStringLiteral("Unable to encode <in>: ");
    const QString none;
    // Encoded whole: the MP3 holds all of the input's audio, and the input goes.
    QTest::newRow("32-bit float") << "float32" << 44100 << 2.0 << ToneHz << none << true << 88200ll << none;
    QTest::newRow("64-bit float") << "float64" << 44100 << 2.0 << ToneHz << none << true << 88200ll << none;
    QTest::newRow("extensible 32-bit float")
        << "extensible float32" << 44100 << 2.0 << ToneHz << none << true << 88200ll << none;
    QTest::newRow("chunks after the data")
        << "chunks after the data" << 44100 << 2.0 << ToneHz << none << true << 88200ll << none;
    QTest::newRow("8 kHz at 128") << "8 kHz" << 8000 << 2.0 << 440.0 << none << true << 16000ll << none;
    QTest::newRow("11.025 kHz at 128") << "11.025 kHz" << 11025 << 2.0 << 440.0 << none << true << 22050ll << none;
    QTest::newRow("88.2 kHz at 128") << "88.2 kHz" << 48000 << 2.0 << ToneHz << none << true << 176400ll << none;
    QTest::newRow("96 kHz at 128") << "96 kHz" << 48000 << 2.0 << ToneHz << none << true << 192000ll << none;
    QTest::newRow("RF64") << "RF64" << 44100 << 2.0 << ToneHz << none << true << 88200ll << none;
    QTest::newRow("Wave64") << "Wave64" << 44100 << 2.0 << ToneHz << none << true << 88200ll << none;
    // libsndfile pads the last block; its fact chunk says where the audio ends.
    QTest::newRow("MS ADPCM, whole blocks") << "MS ADPCM" << 44100 << 2.0 << ToneHz << none << true << 88200ll << none;
    QTest::newRow("FLAC") << "FLAC" << 44100 << 2.0 << ToneHz << none << true << 88200ll << none;
    // An Ogg file is read whole when its pages are one stream, first to last.
    QTest::newRow("Ogg Vorbis") << "Ogg Vorbis" << 44100 << 2.0 << ToneHz << none << true << 88200ll << none;
    QTest::newRow("Opus") << "Opus" << 48000 << 2.0 << ToneHz << none << true << 96000ll << none;
    // Encoded whole, but a recorder may still be writing it: it stays.
    const QString unfinished = QStringLiteral("the recording was never finished");
    QTest::newRow("unfinished recording, sizes 0")
        << "unfinished, sizes 0" << 44100 << 2.0 << ToneHz << none << false << 88200ll << unfinished;
    QTest::newRow("unfinished recording, sizes 0xFFFFFFFF")
        << "unfinished, sizes 0xFFFFFFFF" << 44100 << 2.0 << ToneHz << none << false << 88200ll << unfinished;
    QTest::newRow("unfinished AIFF recording")
        << "unfinished AIFF, sizes 0" << 44100 << 2.0 << ToneHz << none << false << 88200ll << unfinished;
    QTest::newRow("modified 2 s before its encode") << "modified 2 s ago" << 44100 << 2.0 << ToneHz << none << false
                                                    << 88200ll << "a recorder may still be writing it";
    // Bytes without a header are encoded as 44.1 kHz stereo, but nothing shows
    // they were audio: kept.
    QTest::newRow("raw bytes") << "raw tone" << 44100 << 2.0 << ToneHz << none << false << -1ll
                               << "not recognised as audio";
    // The declared audio is encoded; what follows may be audio too, so the input stays.
    QTest::newRow("audio after the declared data")
        << "audio after the declared data" << 44100 << 1.0 << ToneHz << none << false << 44100ll
        << "its data chunk declares 176400 bytes, and the 176400 bytes after it are not chunks";
    QTest::newRow("audio after the RIFF chunk")
        << "audio after the RIFF chunk" << 44100 << 1.0 << ToneHz << none << false << 44100ll
        << "its data chunk declares 176400 bytes, and the 176400 bytes after it are not chunks";
    QTest::newRow("Wave64 with bytes after its chunks")
        << "Wave64, bytes after its chunks" << 44100 << 2.0 << ToneHz << none << false << 88200ll
        << "its data chunk declares 352800 bytes, and the 1000 bytes after it are not chunks";
    QTest::newRow("a LIST chunk running past the end")
        << "LIST chunk past the end" << 44100 << 2.0 << ToneHz << none << false << 88200ll
        << "its 'LIST' chunk declares 1000 bytes, and the file ends 8 bytes into it";
    QTest::newRow("a data chunk running past the end")
        << "data chunk past the end" << 44100 << 2.0 << ToneHz << none << false << 132300ll
        << "its data chunk declares 529200 bytes, and the file ends 352800 bytes into it";
    QTest::newRow("RF64 with stale ds64 sizes")
        << "RF64, stale ds64" << 44100 << 1.0 << ToneHz << none << false << 44100ll
        << "its ds64 chunk declares 176400 bytes of data, and the 176400 bytes after it are not chunks";
    // Nothing of these is read as audio: a failure that names why, and the input stays.
    const QString noneRead = QStringLiteral("Unable to encode <in>: it holds no audio that could be read (");
    QTest::newRow("RF64 with ds64 sizes of 0")
        << "RF64, ds64 zero" << 0 << 0.0 << ToneHz << noneRead << false << 0ll
        << "its ds64 chunk declares 0 bytes of data, and the 352800 bytes after it are not chunks";
    QTest::newRow("AIFF with its SSND offset past the chunk's end")
        << "AIFF, SSND offset past its end" << 0 << 0.0 << ToneHz << noneRead << false << 88200ll
        << "its SSND chunk's audio offset of 400000 bytes points past the chunk's end";
    QTest::newRow("MS ADPCM, last block cut short")
        << "MS ADPCM, last block cut short" << 44100 << -1.0 << ToneHz << none << false << 88200ll
        << "its last block of audio is cut short: 1048 of the 2048 bytes a block takes";
    // libsndfile's fact chunk for IMA ADPCM counts half of the blocks; all
    // that is decoded is encoded.
    QTest::newRow("IMA ADPCM as libsndfile writes it")
        << "IMA ADPCM" << 44100 << -1.0 << ToneHz << none << false << 44902ll
        << "its fact chunk declares 44902 frames, and its 90112 bytes of audio hold 44 blocks of 2041 frames";
    // Bytes before the header are not audio, but libsndfile reads the file
    // differently with them: an ID3v2 tag is skipped, zeros make it raw bytes.
    QTest::newRow("ID3v2 tag before RIFF")
        << "ID3v2 tag before RIFF" << 44100 << -1.0 << ToneHz << none << false << 88200ll
        << "the 1034 bytes before its RIFF header (an ID3v2 tag) are not audio";
    QTest::newRow("zeros before RIFF") << "zeros before RIFF" << 44100 << (64 + 44 + 352800) / 4 / 44100.0 << ToneHz
                                       << none << false << -1ll
                                       << "its RIFF header comes after 64 bytes (zeros), so it was not read as audio";
    // libsndfile reads the first of chained streams.
    QTest::newRow("Ogg Vorbis, two files chained") << "Ogg Vorbis, two files chained" << 44100 << -1.0 << ToneHz << none
                                                   << false << -1ll << "it is chained (or multiplexed)";
    // The MP3 is made, clipped; the input keeps what it does not hold.
    QTest::newRow("32-bit float above full scale")
        << "float32 above full scale" << 44100 << 2.0 << ToneHz << none << false << 88200ll
        << "10 samples above full scale were clipped in its MP3";
    // A WAV or AIFF header libsndfile refuses fails before any output exists.
    for (const char *kind :
         {"WAV, 0 channels", "WAV, 2000 channels", "WAV, rate 0", "WAV, rate 4000000000", "WAV, 0 bits",
          "WAV, unknown format tag", "WAV cut at 20 bytes", "AIFF, 0 channels", "AIFF, rate 0", "AIFF cut at 20 bytes"})
        QTest::newRow(kind) << kind << 0 << 0.0 << 0.0 << refused << false << -1ll << none;
    // Nothing to encode is a failure, not an MP3 of silence.
    const QString noAudio = QStringLiteral("Unable to encode <in>: it holds no audio");
    QTest::newRow("WAV without samples") << "WAV without samples" << 0 << 0.0 << 0.0 << noAudio << false << -1ll
                                         << none;
    QTest::newRow("0 bytes") << "0 bytes" << 0 << 0.0 << 0.0 << noAudio << false << -1ll << none;
}

void TestEncoder::inputsWithDeleteAfter()
{
    QFETCH(QString, kind);
    QFETCH(int, mp3Rate);
    QFETCH(double, seconds);
    QFETCH(double, frequency);
    QFETCH(QString, message);
    QFETCH(bool, inputDeleted);
    QFETCH(qint64, declared);
    QFETCH(QString, reason);
    const QString in = makeInput(kind);
    QVERIFY(!in.isEmpty());
    // What the worker learns from the input, read whole as it reads it: a
    // deleted input has all of its declared frames read and nothing unread.
    const InputFacts facts = mp3Rate == 0 && reason.isEmpty() ? InputFacts() : readWhole(in);
    if (mp3Rate != 0 || !reason.isEmpty()) {
        QCOMPARE(facts.declared, declared);
        if (inputDeleted) {
            QCOMPARE(facts.read, declared);
            QCOMPARE(facts.unread, QString());
        } else if (!facts.unread.isEmpty()) {
            QVERIFY2(facts.unread.contains(reason), qPrintable(facts.unread));
        }
    }
    const QString inName = QFileInfo(in).fileName();
    const QByteArray inputBefore = fileHash(in);
    const QString out = path(QStringLiteral("out.mp3"));
    message.replace(QLatin1String("<in>"), in);

    // As the window runs it: on the worker's thread, events handed over.
    auto encoder = component(QString(), true, in, out);
    encoder->setBladeOptions({boDeleteAfter});
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);

    if (mp3Rate == 0) {
        if (message.endsWith(QLatin1String(": ")) || message.endsWith(QLatin1Char('(')))
            QVERIFY2(failure.startsWith(message) && failure.size() > message.size(), qPrintable(failure));
        else
            QCOMPARE(failure, message);
        QVERIFY2(failure.contains(reason), qPrintable(failure));
        QCOMPARE(fileHash(in), inputBefore);
        QCOMPARE(entries(), QStringList{inName}); // no MP3, no temporary file
        QVERIFY(!events.events.contains(QLatin1String("end")));
        return;
    }

    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(QFile::exists(in), !inputDeleted);
    // A kept input is said so, with the reason, before the encode's end.
    QCOMPARE(events.count(QStringLiteral("kept")), inputDeleted ? 0 : 1);
    if (!inputDeleted) {
        QCOMPARE(fileHash(in), inputBefore);
        QVERIFY2(events.keptReason.contains(reason), qPrintable(events.keptReason));
        QVERIFY(events.events.indexOf(QStringLiteral("kept")) < events.events.indexOf(QStringLiteral("end")));
    }
    const testaudio::Mp3Info mp3 = testaudio::decodeMp3(out);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.rate, long(mp3Rate));
    QCOMPARE(mp3.channels, 2);
    // The info frame lets the decoder trim the encoder's delay and padding: the
    // input's length to the sample (resampled: to the sample at the MP3's rate).
    // (A negative length: what the decoder gave of a file cut short.)
    QCOMPARE(mp3.frames(), seconds < 0 ? facts.read : qint64(std::llround(seconds * mp3Rate)));
    for (int channel = 0; channel < 2 && mp3.frames() > 0; ++channel) {
        const double share = testaudio::toneShare(mp3.samples, 2, channel, mp3.rate, frequency);
        QVERIFY2(share > 0.8, qPrintable(QStringLiteral("channel %1: %2").arg(channel).arg(share)));
    }
}

void TestEncoder::failedEncodeKeepsOlderMp3_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("message");

    QTest::newRow("header refused") << "header"
                                    << "Unable to encode <in>: ";
    QTest::newRow("input missing") << "missing"
                                   << "Error Reading Input File : <in>!";
    QTest::newRow("beInitStream") << "init"
                                  << "Error opening encoding stream ( 9)";
    QTest::newRow("beInitStream refuses the record")
        << "config"
        << "Error opening encoding stream ( 1): the BladeEnc DLL does not take 44100 Hz stereo at 128 kbit/s";
    QTest::newRow("beEncodeChunk") << "encode"
                                   << "beEncodeChunk() failed (5)";
    QTest::newRow("beDeinitStream") << "deinit"
                                    << "beExitStream() failed (6)";
    QTest::newRow("Mp3Ready handler") << "ready"
                                      << "tagging refused";
    QTest::newRow("no audio") << "empty"
                              << "Unable to encode <in>: it holds no audio";
}

void TestEncoder::failedEncodeKeepsOlderMp3()
{
    QFETCH(QString, failing);
    QFETCH(QString, message);
    FakeLibrary fake;
    QVERIFY(fake.isValid());
    FakeScript script = encoderScript();
    script.samplesPerChunk = 1000;
    script.initStatus = failing == QLatin1String("init") ? 9 : failing == QLatin1String("config") ? 1 : 0;
    script.encodeStatus = 5;
    script.encodeFailAt = failing == QLatin1String("encode") ? 2 : 0;
    script.deinitStatus = failing == QLatin1String("deinit") ? 6 : 0;
    const bool useFake = script.initStatus || script.encodeFailAt || script.deinitStatus;

    const QString in = path(QStringLiteral("in.wav"));
    if (failing == QLatin1String("header"))
        QVERIFY(testaudio::ChunkFile::riff().truncate(20).write(in));
    else if (failing == QLatin1String("empty"))
        QVERIFY(testaudio::writeSamples(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, std::vector<qint16>()));
    else if (failing != QLatin1String("missing"))
        QVERIFY(testaudio::writeTone(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.0, ToneHz));
    message.replace(QLatin1String("<in>"), in);
    const QString out = path(QStringLiteral("song.mp3"));
    const QByteArray older = testaudio::silentMp3Frames(2);
    QVERIFY(writeBytes(out, older));

    for (const BladeOptionSet options :
         {BladeOptionSet{boDeleteAfter}, BladeOptionSet{boDeleteAfter, boAllowOverWrite}}) {
        fake.configure(script);
        auto encoder = component(useFake ? fake.location() : QString(), true, in, out);
        encoder->setBladeOptions(options);
        EventRecorder events;
        events.attach(*encoder);
        if (failing == QLatin1String("ready"))
            encoder->setMp3Ready([](QObject *, const QString &, const QString &) -> QString {
                throw std::runtime_error("tagging refused");
            });
        QString failure;
        run(*encoder, events, &failure);
        if (message.endsWith(QLatin1String(": ")))
            QVERIFY2(failure.startsWith(message) && failure.size() > message.size(), qPrintable(failure));
        else
            QCOMPARE(failure, message);
        QCOMPARE(events.count(QStringLiteral("start")), 1);
        // The older MP3 is whole, no temporary file is left, the input is kept.
        QFile kept(out);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), older);
        for (const QString &name : entries())
            QVERIFY2(!name.endsWith(QLatin1String(".part")), qPrintable(name));
        QCOMPARE(QFile::exists(in), failing != QLatin1String("missing"));
    }
}

void TestEncoder::nonRegularFilesRefused_data()
{
    QTest::addColumn<QString>("input");  // fifo, folder, device, tone
    QTest::addColumn<QString>("output"); // file, fifo, folder
    QTest::addColumn<QString>("message");

    const QString readFailure = QStringLiteral("Error Reading Input File : <in>!");
    QTest::newRow("FIFO input") << "fifo"
                                << "file" << readFailure;
    QTest::newRow("folder input") << "folder"
                                  << "file" << readFailure;
    QTest::newRow("device input") << "device"
                                  << "file" << readFailure;
    // A FIFO nobody reads is not waited for either.
    QTest::newRow("FIFO output") << "tone"
                                 << "fifo"
                                 << "Error Creating Outfile : <out> (<out> is not a regular file, and an MP3 is "
                                    "written only to a regular file or a new name)";
    QTest::newRow("folder output") << "tone"
                                   << "folder"
                                   << "Error Creating Outfile : <out> (<out> is not a regular file, and an MP3 is "
                                      "written only to a regular file or a new name)";
}

void TestEncoder::nonRegularFilesRefused()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, message);
    QString in = path(QStringLiteral("in.wav"));
    QString out = path(QStringLiteral("out.mp3"));
    if (input == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(in).constData(), 0600), 0);
    if (input == QLatin1String("folder"))
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("in.wav")));
    if (input == QLatin1String("device"))
        in = QStringLiteral("/dev/zero");
    if (input == QLatin1String("tone"))
        QVERIFY(testaudio::writeTone(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.5, ToneHz));
    if (output == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(out).constData(), 0600), 0);
    if (output == QLatin1String("folder"))
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("out.mp3")));
    const FifoReleaser releaseIn(in);
    const FifoReleaser releaseOut(out);
    message.replace(QLatin1String("<in>"), in).replace(QLatin1String("<out>"), out);

    auto encoder = component(QString(), true, in, out);
    encoder->setBladeOptions({boDeleteAfter, boAllowOverWrite});
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);
    QCOMPARE(failure, message);
    QCOMPARE(quoted(events.events), QStringLiteral("start,failed"));
    QVERIFY(QFileInfo::exists(in));
    for (const QString &name : entries())
        QVERIFY2(!name.endsWith(QLatin1String(".part")), qPrintable(name));
}

void TestEncoder::mp3ReadyBeforeMove()
{
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.0);
    QVERIFY(!in.isEmpty());
    const QString out = path(QStringLiteral("out.mp3"));
    const QByteArray older = testaudio::silentMp3Frames(2);
    QVERIFY(writeBytes(out, older));
    auto encoder = component(QString(), true, in, out);
    encoder->setBladeOptions({boDeleteAfter});
    EventRecorder events;
    events.attach(*encoder);

    // Worked out on the worker's thread; read here once it has finished.
    QString seenPath, seenIn;
    bool complete = false, olderStillThere = false, onWorkerThread = false, inputStillThere = false;
    const QByteArray tag("TAG written before the move");
    encoder->setMp3Ready([&](QObject *sender, const QString &fileIn, const QString &mp3Path) {
        seenIn = fileIn;
        seenPath = mp3Path;
        onWorkerThread = QThread::currentThread() == sender;
        complete = testaudio::decodeMp3(mp3Path).ok;
        olderStillThere = fileHash(out) == QCryptographicHash::hash(older, QCryptographicHash::Sha256);
        inputStillThere = QFile::exists(fileIn);
        QFile mp3(mp3Path);
        if (mp3.open(QIODevice::Append))
            mp3.write(tag);
        return QString();
    });
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QCOMPARE(seenIn, in);
    QCOMPARE(QFileInfo(seenPath).absolutePath(), QFileInfo(out).absolutePath()); // beside its target
    QVERIFY(seenPath != out);
    QVERIFY(onWorkerThread);
    QVERIFY(complete);
    QVERIFY(olderStillThere);
    QVERIFY(inputStillThere);
    QVERIFY(!QFile::exists(seenPath));
    QVERIFY(!QFile::exists(in));
    QFile moved(out);
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QVERIFY(moved.readAll().endsWith(tag));
    QCOMPARE(events.events.last(), QStringLiteral("end"));
}

void TestEncoder::inputChangedDuringEncodeIsKept_data()
{
    QTest::addColumn<QString>("change"); // made while the worker waits for its first progress event
    QTest::addColumn<QString>("reason");

    // A recording still being written: bytes appended mid-encode.
    QTest::newRow("grows") << "grow"
                           << "its size changed from ";
    // The input moved aside and another file renamed over its name: neither goes.
    QTest::newRow("another file takes its name") << "replace"
                                                 << "another file took its name during its encode";
    // Rewritten in place with the same bytes: same size, new modification time.
    QTest::newRow("rewritten in place") << "rewrite"
                                        << "it was modified during its encode";
}

void TestEncoder::inputChangedDuringEncodeIsKept()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3.0);
    const QString other = tone(QStringLiteral("other.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.0, 440.0);
    QVERIFY(!in.isEmpty() && !other.isEmpty());
    const QString movedAside = path(QStringLiteral("moved.wav"));
    const QByteArray inputBefore = fileHash(in);
    const QByteArray otherBefore = fileHash(other);
    const QString out = path(QStringLiteral("out.mp3"));

    auto encoder = component(QString(), true, in, out);
    encoder->setBladeOptions({boDeleteAfter});
    EventRecorder events;
    events.attach(*encoder);
    // The worker waits for each progress handler: the first one is the pause
    // in which the input changes under it.
    bool changed = false;
    const EncodeProgressHandler record = encoder->getEncodeProgress();
    encoder->setEncodeProgress([&](QObject *s, const QString &i, int p) {
        record(s, i, p);
        if (changed)
            return;
        changed = true;
        if (change == QLatin1String("grow")) {
            QFile file(in);
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write(QByteArray(4096, '\0')), 4096);
        } else if (change == QLatin1String("replace")) {
            QVERIFY(QFile::rename(in, movedAside));
            QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(in).constData()), 0);
        } else {
            QFile file(in);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QByteArray header = file.read(44);
            QVERIFY(file.seek(0));
            QCOMPARE(file.write(header), qint64(header.size()));
        }
    });
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(changed);

    // The MP3 is whole and in place; the input stays, and the user is told why.
    const testaudio::Mp3Info mp3 = testaudio::decodeMp3(out);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.frames(), qint64(3 * 44100));
    QCOMPARE(events.count(QStringLiteral("kept")), 1);
    QVERIFY2(events.keptReason.contains(reason), qPrintable(events.keptReason));
    QVERIFY(events.events.indexOf(QStringLiteral("kept")) < events.events.indexOf(QStringLiteral("end")));
    if (change == QLatin1String("replace")) {
        QCOMPARE(fileHash(movedAside), inputBefore);
        QCOMPARE(fileHash(in), otherBefore);
    } else {
        QVERIFY(QFile::exists(in));
    }
}

void TestEncoder::tagsNotWrittenFailTheTrack()
{
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.0);
    QVERIFY(!in.isEmpty());
    const QByteArray inputBefore = fileHash(in);
    const QString out = path(QStringLiteral("out.mp3"));
    const QByteArray older = testaudio::silentMp3Frames(2);
    QVERIFY(writeBytes(out, older));
    auto encoder = component(QString(), true, in, out);
    encoder->setBladeOptions({boDeleteAfter, boAllowOverWrite});
    EventRecorder events;
    events.attach(*encoder);
    encoder->setMp3Ready(
        [](QObject *, const QString &, const QString &) { return QStringLiteral("the tag writer refused"); });
    QString failure;
    run(*encoder, events, &failure);

    // An MP3 without its tags replaces nothing: the track fails, the older
    // MP3 and the input stay as they were.
    QCOMPARE(failure, QStringLiteral("the tag writer refused"));
    QCOMPARE(fileHash(out), QCryptographicHash::hash(older, QCryptographicHash::Sha256));
    QCOMPARE(fileHash(in), inputBefore);
    QVERIFY(!events.events.contains(QLatin1String("end")));
    QCOMPARE(entries(), (QStringList{QStringLiteral("in.wav"), QStringLiteral("out.mp3")}));
}

void TestEncoder::decodeStoppedShortFailsTheTrack_data()
{
    QTest::addColumn<bool>("olderMp3"); // an MP3 is at the name before the encode

    QTest::newRow("name free: the partial MP3 takes it") << false;
    QTest::newRow("an older MP3 stays whole") << true;
}

void TestEncoder::decodeStoppedShortFailsTheTrack()
{
    QFETCH(bool, olderMp3);
    const QString in = makeInput(QStringLiteral("FLAC cut short"));
    QVERIFY(!in.isEmpty());
    const QByteArray inputBefore = fileHash(in);
    const QString out = path(QStringLiteral("out.mp3"));
    const QByteArray older = testaudio::silentMp3Frames(2);
    if (olderMp3)
        QVERIFY(writeBytes(out, older));
    auto encoder = component(QString(), true, in, out);
    encoder->setBladeOptions({boDeleteAfter, boAllowOverWrite});
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);

    // A failure that says where decoding stopped; the input stays.
    QVERIFY2(failure.startsWith(QStringLiteral("Unable to encode %1 whole: decoding stopped at frame ").arg(in)),
             qPrintable(failure));
    QCOMPARE(fileHash(in), inputBefore);
    QVERIFY(!events.events.contains(QLatin1String("end")));
    if (olderMp3) {
        QCOMPARE(fileHash(out), QCryptographicHash::hash(older, QCryptographicHash::Sha256));
    } else {
        QVERIFY2(failure.endsWith(QStringLiteral("; %1 holds the audio before that point").arg(out)),
                 qPrintable(failure));
        const testaudio::Mp3Info mp3 = testaudio::decodeMp3(out);
        QVERIFY2(mp3.ok, qPrintable(mp3.error));
        QVERIFY(mp3.frames() > 0 && mp3.frames() < 88200);
    }
}

void TestEncoder::inputOpenForWritingIsKept_data()
{
    QTest::addColumn<QString>("other");  // what another descriptor of the input does meanwhile
    QTest::addColumn<QString>("reason"); // why the input stays; empty: it goes

    // A recorder on a share whose clock runs behind: its file looks settled,
    // its header's sizes are right, and it still has it open for writing.
    QTest::newRow("open for writing through the whole encode") << "write throughout"
                                                               << "it was open for writing when its encode began";
    QTest::newRow("opened for writing once its encode began") << "write from the first progress"
                                                              << "it was open for writing after its encode";
    // Readers are no recorders.
    QTest::newRow("open for reading through the whole encode") << "read throughout" << QString();
    // No lease on another user's file: whether anyone writes it cannot be told.
    QTest::newRow("another user's file")
        << "none, another user's file"
        << "it cannot be shown that no one had it open for writing when its encode began: it belongs to another user";
    QTest::newRow("no other descriptor") << "none" << QString();
}

void TestEncoder::inputOpenForWritingIsKept()
{
    QFETCH(QString, other);
    QFETCH(QString, reason);
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 2.0);
    QVERIFY(!in.isEmpty());
    const QByteArray inputBefore = fileHash(in);
    const QString out = path(QStringLiteral("out.mp3"));

    int descriptor = -1;
    auto closeDescriptor = qScopeGuard([&] {
        if (descriptor >= 0)
            ::close(descriptor);
    });
    const auto openOther = [&](int mode) {
        descriptor = ::open(QFile::encodeName(in).constData(), mode | O_CLOEXEC);
        QVERIFY2(descriptor >= 0, std::strerror(errno));
    };
    if (other == QLatin1String("write throughout"))
        openOther(O_WRONLY);
    else if (other == QLatin1String("read throughout"))
        openOther(O_RDONLY);
    // Opening changes no time stamp; set back once more all the same before
    // the encode, as a share's clock would show it.
    QVERIFY(testaudio::settleFile(in));
    // The worker, started meanwhile, takes leases as this thread does.
    std::unique_ptr<testfolders::ObeyPermissions> obey;
    if (other == QLatin1String("none, another user's file")) {
        QVERIFY2(::chown(QFile::encodeName(in).constData(), 65534, 65534) == 0, std::strerror(errno));
        obey = std::make_unique<testfolders::ObeyPermissions>();
        QVERIFY(obey->ok());
    }

    auto encoder = component(QString(), true, in, out);
    encoder->setBladeOptions({boDeleteAfter});
    EventRecorder events;
    events.attach(*encoder);
    if (other == QLatin1String("write from the first progress")) {
        // The worker waits for each progress handler, so the writer is there
        // before the encode reads on.
        const EncodeProgressHandler record = encoder->getEncodeProgress();
        encoder->setEncodeProgress([&, record](QObject *s, const QString &i, int p) {
            record(s, i, p);
            if (descriptor < 0)
                openOther(O_WRONLY);
        });
    }
    QString failure;
    run(*encoder, events, &failure);
    obey.reset();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const testaudio::Mp3Info mp3 = testaudio::decodeMp3(out);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.frames(), qint64(2 * 44100));
    if (reason.isEmpty()) {
        QVERIFY2(events.count(QStringLiteral("kept")) == 0, qPrintable(events.keptReason));
        QVERIFY(!QFile::exists(in));
        QCOMPARE(events.removed, QStringList{QStringLiteral("to the Trash")});
        QCOMPARE(m_home->trashedNames(), QStringList{QStringLiteral("in.wav")});
        QCOMPARE(fileHash(m_home->trashFiles() + QStringLiteral("/in.wav")), inputBefore);
        return;
    }
    QCOMPARE(events.count(QStringLiteral("kept")), 1);
    QVERIFY2(events.keptReason.startsWith(reason), qPrintable(events.keptReason));
    QCOMPARE(fileHash(in), inputBefore);
    QCOMPARE(events.removed, QStringList());
    QCOMPARE(m_home->trashedNames(), QStringList());
}

void TestEncoder::exactLengthWithInfoFrame_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bitRate");

    QTest::newRow("44.1 kHz stereo") << 44100 << 2 << 128;
    QTest::newRow("22.05 kHz mono") << 22050 << 1 << 64;
    QTest::newRow("48 kHz stereo") << 48000 << 2 << 192;
    QTest::newRow("8 kHz stereo, 128 moved to 64") << 8000 << 2 << 128;
}

void TestEncoder::exactLengthWithInfoFrame()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bitRate);
    // 3.000 s, which is no whole number of MP3 frames at any of these rates.
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels, 3.0,
                            rate < 22050 ? 440.0 : ToneHz);
    QVERIFY(!in.isEmpty());
    const QString out = path(QStringLiteral("out.mp3"));
    auto encoder = component(QString(), true, in, out);
    encoder->setBitRate(quint16(bitRate));
    encoder->setBladeOptions({boDeleteAfter});
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(!QFile::exists(in));

    // libmpg123 trims the encoder's delay and padding as the info frame gives them.
    const testaudio::Mp3Info mp3 = testaudio::decodeMp3(out);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.rate, long(rate));
    QCOMPARE(mp3.channels, channels);
    QCOMPARE(mp3.frames(), qint64(3 * rate));
    QCOMPARE(qint64(events.fileSize), QFileInfo(out).size());
}

void TestEncoder::qualityModes_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<EncodeQuality>("quality");
    QTest::addColumn<bool>("monoOutput");
    QTest::addColumn<int>("headerMode"); // of the frames: 0 stereo, 1 joint stereo, 3 mono
    QTest::addColumn<QString>("infoTag");

    EncodeQuality vbr;
    vbr.mode = EncodeQuality::Vbr;
    vbr.vbrQuality = 2;
    EncodeQuality abr;
    abr.mode = EncodeQuality::Abr;
    abr.abrBitRate = 160;
    EncodeQuality vbrGain = vbr;
    vbrGain.vbrQuality = 4.5;
    vbrGain.replayGain = true;
    EncodeQuality vbrStereo = vbr;
    vbrStereo.stereoMode = EncodeQuality::StereoMode::Stereo;
    EncodeQuality cbrGain;
    cbrGain.replayGain = true;
    EncodeQuality cbrStereoAlbum;
    cbrStereoAlbum.stereoMode = EncodeQuality::StereoMode::Stereo;
    cbrStereoAlbum.albumGain = true;
    QTest::newRow("VBR 2, stereo as joint stereo") << 44100 << 2 << vbr << false << 1 << "Xing";
    QTest::newRow("VBR 2, stereo as two channels") << 44100 << 2 << vbrStereo << false << 0 << "Xing";
    QTest::newRow("ABR 160, mono 22.05 kHz") << 22050 << 1 << abr << false << 3 << "Xing";
    QTest::newRow("VBR 4.5 with ReplayGain, Mono Output") << 48000 << 2 << vbrGain << true << 3 << "Xing";
    QTest::newRow("CBR with ReplayGain, joint stereo") << 44100 << 2 << cbrGain << false << 1 << "Info";
    QTest::newRow("CBR with album gain, plain stereo") << 44100 << 2 << cbrStereoAlbum << false << 0 << "Info";
}

// Whatever the mode, the worker puts the finished info frame in place (exact
// length), and hands the loudness it measured on the samples it encoded to
// the Mp3Ready work; the LAME tag keeps the library's own gain.
void TestEncoder::qualityModes()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(EncodeQuality, quality);
    QFETCH(bool, monoOutput);
    QFETCH(int, headerMode);
    QFETCH(QString, infoTag);
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels, 3.0);
    QVERIFY(!in.isEmpty());
    const QString out = path(QStringLiteral("out.mp3"));
    auto encoder = component(QString(), true, in, out);
    encoder->setQuality(quality);
    encoder->setBladeOptions(monoOutput ? BladeOptionSet{boMono} : BladeOptionSet{});
    EncodeLoudness loudness;
    loudness.trackGainDb = 99;
    encoder->setMp3Ready([&](QObject *sender, const QString &, const QString &) {
        if (auto *worker = qobject_cast<TvelBladeEncDLLThread *>(sender))
            loudness = worker->loudness();
        return QString();
    });
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const testaudio::Mp3Info mp3 = testaudio::decodeMp3(out);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.rate, long(rate));
    QCOMPARE(mp3.channels, monoOutput ? 1 : channels);
    QCOMPARE(mp3.frames(), qint64(3 * rate));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(uchar(bytes[3]) >> 6, headerMode);
    const testaudio::InfoTag tag = testaudio::readInfoTag(bytes);
    QCOMPARE(tag.name, infoTag);
    if (infoTag == QLatin1String("Xing")) {
        QVERIFY(tag.hasToc);
        QCOMPARE(tag.bytes, qint64(bytes.size()));
    }

    QCOMPARE(loudness.measured, quality.measuresGain());
    QCOMPARE(bool(loudness.meter), quality.measuresGain());
    QCOMPARE(tag.hasRadioGain, quality.measuresGain());
    if (quality.measuresGain()) {
        // A 1 kHz tone at half scale: BS.1770 reads a full-scale one in one
        // channel as -3.01 LUFS; each channel that carries it adds its energy.
        const int outputChannels = monoOutput ? 1 : channels;
        const double lufs = 20 * std::log10(0.5) + 10 * std::log10(outputChannels) - 3.0103;
        const double expected = -18.0 - lufs;
        QVERIFY2(std::abs(loudness.trackGainDb - expected) < 0.1,
                 qPrintable(QStringLiteral("%1 dB, expected %2").arg(loudness.trackGainDb).arg(expected)));
        QVERIFY2(std::abs(loudness.trackPeak - 0.5) < 0.005, qPrintable(QString::number(loudness.trackPeak)));
    }
}

void TestEncoder::qualityRecordGivenToLibrary_data()
{
    QTest::addColumn<EncodeQuality>("quality");
    QTest::addColumn<quint32>("initStatus");
    QTest::addColumn<quint32>("kind");
    QTest::addColumn<QString>("message");

    EncodeQuality vbr;
    vbr.mode = EncodeQuality::Vbr;
    vbr.vbrQuality = 4.5;
    vbr.minBitRate = 96;
    vbr.maxBitRate = 256;
    EncodeQuality abr;
    abr.mode = EncodeQuality::Abr;
    abr.abrBitRate = 192;
    abr.replayGain = true;
    EncodeQuality cbrStereo;
    cbrStereo.stereoMode = EncodeQuality::StereoMode::Stereo;
    EncodeQuality vbrStereoAlbum = vbr;
    vbrStereoAlbum.stereoMode = EncodeQuality::StereoMode::Stereo;
    vbrStereoAlbum.albumGain = true;
    QTest::newRow("CBR: the record every library takes") << EncodeQuality() << 0u << quint32(BE_CONFIG_MP3) << "";
    QTest::newRow("CBR in plain stereo") << cbrStereo << 0u << quint32(BE_CONFIG_MP3) << "";
    QTest::newRow("VBR") << vbr << 0u << quint32(BE_CONFIG_MP3_QUALITY) << "";
    QTest::newRow("VBR in plain stereo, album gain") << vbrStereoAlbum << 0u << quint32(BE_CONFIG_MP3_QUALITY) << "";
    QTest::newRow("ABR with ReplayGain") << abr << 0u << quint32(BE_CONFIG_MP3_QUALITY) << "";
    // A library older than the quality record refuses it as a bad configuration.
    QTest::newRow("VBR refused") << vbr << quint32(BE_STATUS_BAD_CONFIG) << quint32(BE_CONFIG_MP3_QUALITY)
                                 << "Error opening encoding stream ( 1): the BladeEnc DLL does not take 44100 Hz "
                                    "stereo at VBR -V 4.5";
}

void TestEncoder::qualityRecordGivenToLibrary()
{
    QFETCH(EncodeQuality, quality);
    QFETCH(quint32, initStatus);
    QFETCH(quint32, kind);
    QFETCH(QString, message);
    FakeLibrary fake;
    QVERIFY(fake.isValid());
    FakeScript script = FakeLibrary::defaults();
    script.initStatus = initStatus;
    fake.configure(script);
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.2);
    QVERIFY(!in.isEmpty());
    auto encoder = component(fake.location(), true, in, path(QStringLiteral("out.mp3")));
    encoder->setBitRate(160);
    encoder->setQuality(quality);
    encoder->setBladeOptions({boCRC, boOriginal});
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);
    QCOMPARE(failure, message);

    // The fake keeps the record's first 27 bytes, the size of the older record.
    const BeStreamConfig seen = fake.lastConfig();
    const quint8 channelMode =
        quality.stereoMode == EncodeQuality::StereoMode::JointStereo ? BE_MODE_JOINT_STEREO : BE_MODE_STEREO;
    if (kind == BE_CONFIG_MP3) {
        QCOMPARE(quint32(seen.kind), kind);
        QCOMPARE(quint16(seen.bitRate), quint16(160));
        QCOMPARE(quint8(seen.channelMode), channelMode);
        QCOMPARE(quint32(seen.crcFlag), 1u);
        return;
    }
    BeQualityConfig record = {};
    std::memcpy(&record, &seen, sizeof seen);
    QCOMPARE(quint32(record.kind), kind);
    QCOMPARE(quint16(record.version), quint16(BE_QUALITY_CONFIG_VERSION));
    QCOMPARE(quint16(record.size), quint16(sizeof(BeQualityConfig)));
    QCOMPARE(quint32(record.sampleRate), 44100u);
    QCOMPARE(quint8(record.channelMode), channelMode);
    QCOMPARE(quint8(record.rateMode), quint8(quality.mode == EncodeQuality::Vbr ? BE_RATE_VBR : BE_RATE_ABR));
    QCOMPARE(quint16(record.abrBitRate), quality.abrBitRate);
    QCOMPARE(quint16(record.minBitRate), quality.minBitRate);
    QCOMPARE(quint16(record.maxBitRate), quality.maxBitRate);
    QCOMPARE(float(record.vbrQuality), float(quality.vbrQuality));
    // The flags' low byte: the header flags and ReplayGain.
    QCOMPARE(quint32(record.flags),
             quint32(BE_FLAG_CRC | BE_FLAG_ORIGINAL | (quality.measuresGain() ? BE_FLAG_REPLAY_GAIN : 0)));
}

void TestEncoder::infoFrameFromLibrary_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<quint32>("infoStatus");
    QTest::addColumn<quint32>("infoBytes");
    QTest::addColumn<QString>("calls");
    QTest::addColumn<QString>("message");

    const QString chunks = QStringLiteral("init,encode,encode,encode,deinit");
    QTest::newRow("a library without beInfoFrame") << "fake" << 0u << 0u << chunks + ",close"
                                                   << "";
    QTest::newRow("an info frame") << "infoframe" << 0u << 300u << chunks + ",info,close"
                                   << "";
    QTest::newRow("a stream without one") << "infoframe" << 0u << 0u << chunks + ",info,close"
                                          << "";
    QTest::newRow("beInfoFrame fails") << "infoframe" << 3u << 300u << chunks + ",info!,close"
                                       << "beInfoFrame() failed (3)";
    QTest::newRow("a frame past the output buffer") << "infoframe" << 0u << 16385u << chunks + ",info,close"
                                                    << "Unable to encode <in>: the BladeEnc DLL wrote past its output "
                                                       "buffer";
    QTest::newRow("a frame longer than the MP3") << "infoframe" << 0u << 1352u << chunks + ",info,close"
                                                 << "Error writing to output file!";
}

void TestEncoder::infoFrameFromLibrary()
{
    QFETCH(QString, library);
    QFETCH(quint32, infoStatus);
    QFETCH(quint32, infoBytes);
    QFETCH(QString, calls);
    QFETCH(QString, message);
    FakeLibrary fake(library);
    QVERIFY(fake.isValid());
    FakeScript script = encoderScript();
    script.samplesPerChunk = 1000;
    script.infoStatus = infoStatus;
    script.infoBytes = infoBytes;
    fake.configure(script);
    const QString in = path(QStringLiteral("in.raw"));
    QVERIFY(writeBytes(in, QByteArray(5000, '\x06'))); // three pieces
    const QString out = path(QStringLiteral("out.mp3"));
    message.replace(QLatin1String("<in>"), in);

    auto encoder = component(fake.location(), true, in, out);
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);
    QCOMPARE(failure, message);
    QCOMPARE(fake.calls(), calls);
    if (!message.isEmpty()) {
        QCOMPARE(entries(), QStringList{QStringLiteral("in.raw")});
        return;
    }
    // The frame is written over the start of the MP3; nothing is added.
    QFile mp3(out);
    QVERIFY(mp3.open(QIODevice::ReadOnly));
    const QByteArray bytes = mp3.readAll();
    QCOMPARE(bytes.size(), 3 * 417 + 100);
    QCOMPARE(bytes.left(int(infoBytes)), QByteArray(int(infoBytes), '\x5A'));
    QCOMPARE(bytes.mid(int(infoBytes)), QByteArray(bytes.size() - int(infoBytes), '\xA5'));
    QCOMPARE(events.fileSize, 3 * 417 + 100);
}

void TestEncoder::libraryFailures_data()
{
    QTest::addColumn<bool>("threaded");
    QTest::addColumn<QString>("call");
    QTest::addColumn<quint32>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("calls");

    for (bool threaded : {false, true}) {
        const char *mode = threaded ? "threaded" : "single-threaded";
        QTest::addRow("beInitStream, %s", mode) << threaded << "init" << 7u << "Error opening encoding stream ( 7)"
                                                << "init!";
        QTest::addRow("beEncodeChunk on the second chunk, %s", mode)
            << threaded << "encode" << 4294967295u << "beEncodeChunk() failed (4294967295)"
            << "init,encode,encode!,close";
        QTest::addRow("beDeinitStream, %s", mode) << threaded << "deinit" << 12u << "beExitStream() failed (12)"
                                                  << "init,encode,encode,encode,deinit!,close";
        QTest::addRow("a write past the output buffer, %s", mode)
            << threaded << "overflow" << 0u << "Unable to encode <in>: the BladeEnc DLL wrote past its output buffer"
            << "init,encode,close";
    }
}

void TestEncoder::libraryFailures()
{
    QFETCH(bool, threaded);
    QFETCH(QString, call);
    QFETCH(quint32, status);
    QFETCH(QString, message);
    QFETCH(QString, calls);

    FakeLibrary fake;
    QVERIFY(fake.isValid());
    FakeScript script = encoderScript();
    script.samplesPerChunk = 1000;
    if (call == QLatin1String("init"))
        script.initStatus = status;
    if (call == QLatin1String("encode")) {
        script.encodeStatus = status;
        script.encodeFailAt = 2;
    }
    if (call == QLatin1String("deinit"))
        script.deinitStatus = status;
    if (call == QLatin1String("overflow"))
        script.bytesPerChunk = script.outputBufferSize + 1;
    fake.configure(script);

    const QString in = path(QStringLiteral("in.raw"));
    QVERIFY(writeBytes(in, QByteArray(5000, '\x03'))); // three pieces
    const QString out = path(QStringLiteral("out.mp3"));
    message.replace(QLatin1String("<in>"), in);

    auto encoder = component(fake.location(), threaded, in, out);
    encoder->setBladeOptions({boDeleteAfter});
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);

    QCOMPARE(failure, message);
    QCOMPARE(fake.calls(), calls);
    QVERIFY(!events.events.contains(QLatin1String("end")));
    QCOMPARE(events.count(QStringLiteral("start")), 1);
    QVERIFY(!encoder->isBusy()); // the end notice was given
    QVERIFY(QFile::exists(in));
    // The MP3 is moved to its name only when complete; its temporary file is gone.
    QCOMPARE(entries(), QStringList{QStringLiteral("in.raw")});
    if (threaded) {
        QVERIFY(events.allOnMainThread);
        QCOMPARE(events.events.last(), QStringLiteral("failed"));
    }
}

void TestEncoder::fileFailures_data()
{
    QTest::addColumn<QString>("input");  // tone, tone3, raw4, missing
    QTest::addColumn<QString>("output"); // <in>, <tmp>/..., <full> (a file that cannot grow)
    QTest::addColumn<bool>("fake");
    QTest::addColumn<BladeOptionSet>("options");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("started");

    const BladeOptionSet none;
    QTest::newRow("missing input") << "missing"
                                   << "<tmp>/out.mp3" << false << none << "Error Reading Input File : <in>!" << true;
    // The message crosses as UTF-8 and comes back whole.
    QTest::newRow("missing input with a non-ASCII name")
        << "missing Grüße ♪"
        << "<tmp>/out.mp3" << false << none << "Error Reading Input File : <in>!" << true;
    QTest::newRow("output in a missing folder")
        << "tone"
        << "<tmp>/no/folder/out.mp3" << false << none << "Error Creating Outfile : <out>" << true;
    QTest::newRow("full disk during the chunks")
        << "tone"
        << "<full>" << false << none << "Error Writing to Output File!" << true;
    // One chunk of four bytes, which the fake encodes to nothing; its flush fails.
    QTest::newRow("full disk at the flush") << "raw4"
                                            << "<full>" << true << none << "Error writing to output file!" << true;
    QTest::newRow("three channels") << "tone3"
                                    << "<tmp>/out.mp3" << false << none
                                    << "Unable to encode <in>: it has 3 channels; only mono and stereo can be encoded"
                                    << true;
    QTest::newRow("output is the input") << "tone"
                                         << "<in>" << false << BladeOptionSet{boAllowOverWrite}
                                         << "Unable to encode <in>: the output file is the input file" << false;
    QTest::newRow("output is the input by another path")
        << "tone"
        << "<tmp>/sub/../in.wav" << false << BladeOptionSet{boAllowOverWrite}
        << "Unable to encode <in>: the output file is the input file" << false;
    QTest::newRow("output is a link to the input")
        << "tone"
        << "<tmp>/link.mp3" << false << BladeOptionSet{boAllowOverWrite, boDeleteAfter}
        << "Unable to encode <in>: the output file is the input file" << false;
    QTest::newRow("output is a hard link to the input")
        << "tone"
        << "<tmp>/hard.mp3" << false << BladeOptionSet{boAllowOverWrite}
        << "Unable to encode <in>: the output file is the input file" << false;
}

void TestEncoder::fileFailures()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, fake);
    QFETCH(BladeOptionSet, options);
    QFETCH(QString, message);
    QFETCH(bool, started);

    FakeLibrary library;
    QVERIFY(library.isValid());
    FakeScript script = encoderScript();
    if (input == QLatin1String("raw4"))
        script.bytesPerChunk = 0;
    library.configure(script);

    const QString in = input.startsWith(QLatin1String("missing ")) ? path(input.mid(8) + QStringLiteral(".wav"))
                                                                   : path(QStringLiteral("in.wav"));
    if (input.startsWith(QLatin1String("missing")))
        input = QStringLiteral("missing");
    if (input == QLatin1String("tone"))
        QVERIFY(testaudio::writeTone(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.0, ToneHz));
    if (input == QLatin1String("tone3"))
        QVERIFY(testaudio::writeTone(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 3, 1.0, ToneHz));
    if (input == QLatin1String("raw4"))
        QVERIFY(writeBytes(in, QByteArray(4, '\x11')));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("sub")));
    if (QFile::exists(in)) {
        QVERIFY(QFile::link(in, path(QStringLiteral("link.mp3"))));
        QVERIFY(::link(QFile::encodeName(in).constData(), QFile::encodeName(path(QStringLiteral("hard.mp3")))) == 0);
    }
    const QByteArray inputBefore = fileHash(in);

    const bool diskFull = output == QLatin1String("<full>");
    const QString out =
        diskFull ? path(QStringLiteral("full.mp3"))
                 : QString(output).replace(QLatin1String("<in>"), in).replace(QLatin1String("<tmp>"), m_dir->path());
    message.replace(QLatin1String("<in>"), in).replace(QLatin1String("<out>"), out);
    const bool outputExisted = QFileInfo::exists(out);

    for (bool threaded : {false, true}) {
        auto encoder = component(fake ? library.location() : QString(), threaded, in, out);
        encoder->setBladeOptions(options);
        EventRecorder events;
        events.attach(*encoder);
        QString failure;
        {
            // A full disk, as the file system reports it: no file may grow past a byte.
            std::unique_ptr<testfolders::FileSizeLimit> limit;
            if (diskFull)
                limit = std::make_unique<testfolders::FileSizeLimit>(1);
            run(*encoder, events, &failure);
        }
        QCOMPARE(failure, message);
        QCOMPARE(events.count(QStringLiteral("start")), started ? 1 : 0);
        QCOMPARE(events.count(QStringLiteral("end")), 0);
        QCOMPARE(events.count(QStringLiteral("progress")), input == QLatin1String("raw4") ? 1 : 0);
        QVERIFY(!encoder->isBusy());
        QCOMPARE(fileHash(in), inputBefore); // never deleted, never written
        // Nothing is left under the output's name or a temporary one.
        if (!outputExisted)
            QVERIFY2(!QFile::exists(out), qPrintable(out));
        for (const QString &name : entries())
            QVERIFY2(!name.endsWith(QLatin1String(".part")), qPrintable(name));
    }
}

void TestEncoder::handlerFailures_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("threaded");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("calls");
    QTest::addColumn<bool>("outputCreated");
    QTest::addColumn<bool>("inputDeleted");

    for (bool threaded : {false, true}) {
        const char *mode = threaded ? "threaded" : "single-threaded";
        const QString failed = threaded ? QStringLiteral(",failed") : QString();
        QTest::addRow("EncodeStart, %s", mode)
            << "start" << threaded << QStringLiteral("start") + failed << "" << false << false;
        QTest::addRow("EncodeProgress, %s", mode) << "progress" << threaded << QStringLiteral("start,progress") + failed
                                                  << "init,encode,close" << false << false;
        // EncodeEnd comes after the files are closed and the input deleted.
        QTest::addRow("EncodeEnd, %s", mode)
            << "end" << threaded << QStringLiteral("start,progress,progress,progress,end") + failed
            << "init,encode,encode,encode,deinit,close" << true << true;
    }
}

void TestEncoder::handlerFailures()
{
    QFETCH(QString, failing);
    QFETCH(bool, threaded);
    QFETCH(QString, events);
    QFETCH(QString, calls);
    QFETCH(bool, outputCreated);
    QFETCH(bool, inputDeleted);

    FakeLibrary fake;
    QVERIFY(fake.isValid());
    FakeScript script = encoderScript();
    script.samplesPerChunk = 1000;
    fake.configure(script);
    // 1250 frames: three chunks of 1000, 1000 and 500 samples.
    const QString in = path(QStringLiteral("in.wav"));
    QVERIFY(testaudio::writeSamples(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, noise(1250, 2)));
    const QString out = path(QStringLiteral("out.mp3"));

    auto encoder = component(fake.location(), threaded, in, out);
    encoder->setBladeOptions({boDeleteAfter});
    EventRecorder recorder;
    recorder.attach(*encoder);
    const auto refuse = [] { throw std::runtime_error("handler refused"); };
    if (failing == QLatin1String("start")) {
        const EncodeStartHandler inner = encoder->getEncodeStart();
        encoder->setEncodeStart([inner, refuse](QObject *s, const QString &i, const QString &o) {
            inner(s, i, o);
            refuse();
        });
    } else if (failing == QLatin1String("progress")) {
        const EncodeProgressHandler inner = encoder->getEncodeProgress();
        encoder->setEncodeProgress([inner, refuse](QObject *s, const QString &i, int p) {
            inner(s, i, p);
            refuse();
        });
    } else {
        const EncodeEndHandler inner = encoder->getEncodeEnd();
        encoder->setEncodeEnd([inner, refuse](QObject *s, const QString &i, qint32 size) {
            inner(s, i, size);
            refuse();
        });
    }
    QString failure;
    run(*encoder, recorder, &failure);

    QCOMPARE(failure, QStringLiteral("handler refused"));
    QCOMPARE(quoted(recorder.events), events);
    QCOMPARE(fake.calls(), calls);
    QCOMPARE(QFile::exists(out), outputCreated);
    QCOMPARE(QFile::exists(in), !inputDeleted);
    QVERIFY(!encoder->isBusy());
}

// ---------------------------------------------------------------------------

void TestEncoder::threadedEventsOnMainThread()
{
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3.0);
    QVERIFY(!in.isEmpty());
    const QString out = path(QStringLiteral("out.mp3"));
    auto encoder = component(QString(), true, in, out);
    EventRecorder events;
    events.attach(*encoder);
    bool workerWaited = true;
    const EncodeProgressHandler record = encoder->getEncodeProgress();
    TvelBladeEncDLL *owner = encoder.get();
    encoder->setEncodeProgress([&, owner](QObject *sender, const QString &name, int percent) {
        record(sender, name, percent);
        // The worker waits for each handler, and names itself as Sender.
        workerWaited = workerWaited && sender == owner->currentWorker() && owner->currentWorker()->isRunning();
    });

    encoder->Execute();
    QVERIFY(encoder->isBusy());
    QVERIFY(events.events.isEmpty()); // nothing runs before this thread's event loop does
    QString failure;
    QPointer<TvelBladeEncDLLThread> worker = encoder->currentWorker();
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), WaitMs);
    QVERIFY2(events.failure.isEmpty(), qPrintable(events.failure));

    QVERIFY(events.allOnMainThread);
    QVERIFY(workerWaited);
    QVERIFY(events.busyDuringProgress);
    QVERIFY(events.idleAtEnd); // the end notice came before EncodeEnd
    QCOMPARE(events.events.first(), QStringLiteral("start"));
    QCOMPARE(events.events.last(), QStringLiteral("end"));
    QVERIFY(events.count(QStringLiteral("progress")) >= 5);
    QCOMPARE(events.count(QStringLiteral("progress")), events.events.size() - 2);
    for (int i = 1; i < events.percents.size(); ++i)
        QVERIFY(events.percents[i] > events.percents[i - 1]);
    QCOMPARE(events.percents.last(), 100);
    QCOMPARE(events.fileNameIn, in);
    QCOMPARE(events.fileNameOut, out);
    QCOMPARE(qint64(events.fileSize), QFileInfo(out).size());
    QVERIFY(events.fileSize > 0);
    QVERIFY(QFile::exists(in));
}

void TestEncoder::workerEndNoticeComesOnceBeforeEnd_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("events");

    QTest::newRow("complete") << "in.raw"
                              << "start,progress,progress,notice,end";
    QTest::newRow("failed") << "missing.raw"
                            << "start,notice,failed";
    QTest::newRow("no input name") << ""
                                   << "notice,failed";
}

void TestEncoder::workerEndNoticeComesOnceBeforeEnd()
{
    QFETCH(QString, input);
    QFETCH(QString, events);
    FakeLibrary fake;
    QVERIFY(fake.isValid());
    FakeScript script = encoderScript();
    script.samplesPerChunk = 1000;
    fake.configure(script);
    QVERIFY(writeBytes(path(QStringLiteral("in.raw")), QByteArray(3000, '\x05')));

    TvelBladeEncDLLThread worker(true, fake.location());
    worker.setFileIn(input.isEmpty() ? QString() : path(input));
    worker.setFileOut(path(QStringLiteral("out.mp3")));
    EventRecorder recorder;
    recorder.attach(worker);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), WaitMs);
    QCOMPARE(quoted(recorder.events), events);
    QVERIFY(recorder.allOnMainThread);
}

void TestEncoder::failureWithoutHandlerIsLogged()
{
    const QString in = path(QStringLiteral("missing.wav"));
    auto encoder = component(QString(), true, in, path(QStringLiteral("out.mp3")));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Error Reading Input File : ") + in + '!'));
    EventRecorder events; // not attached: no EncodeFailed handler
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY(!encoder->isBusy());
}

void TestEncoder::workerStartedAtOnce()
{
    // Not made suspended: the thread runs at once, here with no input, which
    // fails; with no EncodeFailed handler the failure is logged.
    QTest::ignoreMessage(QtWarningMsg, "Unable to encode: the track has no input file name");
    TvelBladeEncDLLThread worker(false, binDir());
    QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), WaitMs);
    QVERIFY(worker.GetDLLLoaded());
}

void TestEncoder::emptyFileIn_data()
{
    QTest::addColumn<bool>("threaded");
    QTest::newRow("single-threaded") << false;
    QTest::newRow("threaded") << true;
}

void TestEncoder::emptyFileIn()
{
    QFETCH(bool, threaded);
    CurrentFolderGuard folder;
    QVERIFY(QDir::setCurrent(m_dir->path()));
    auto encoder = component(QString(), threaded, QString(), QString());
    encoder->setBladeOptions({boDeleteAfter, boAllowOverWrite});
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);
    // A track without an input name fails with a message, so a run never stops unseen.
    QCOMPARE(failure, QStringLiteral("Unable to encode: the track has no input file name"));
    QCOMPARE(quoted(events.events), threaded ? QStringLiteral("failed") : QString());
    QVERIFY(!encoder->isBusy());
    QVERIFY(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

void TestEncoder::emptyFileOutWritesDotMp3()
{
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0.5);
    QVERIFY(!in.isEmpty());
    CurrentFolderGuard folder;
    QVERIFY(QDir::setCurrent(m_dir->path()));
    auto encoder = component(QString(), true, in, QString());
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(events.fileNameOut, QStringLiteral(".mp3"));
    QVERIFY(QFile::exists(path(QStringLiteral(".mp3"))));
    QCOMPARE(QFileInfo(path(QStringLiteral(".mp3"))).size(), qint64(events.fileSize));
    QVERIFY(testaudio::decodeMp3(path(QStringLiteral(".mp3"))).ok);
}

void TestEncoder::allowOverWrite_data()
{
    QTest::addColumn<BladeOptionSet>("options");
    QTest::addColumn<bool>("oldFileAtStart");
    // Either way an older MP3 is replaced when the new one is complete, never before.
    QTest::newRow("boAllowOverWrite: replaced when complete") << BladeOptionSet{boAllowOverWrite} << true;
    QTest::newRow("without: replaced when complete") << BladeOptionSet() << true;
}

void TestEncoder::allowOverWrite()
{
    QFETCH(BladeOptionSet, options);
    QFETCH(bool, oldFileAtStart);
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.5);
    QVERIFY(!in.isEmpty());
    const QString out = path(QStringLiteral("out.mp3"));
    QVERIFY(writeBytes(out, testaudio::silentMp3Frames(10000))); // an older MP3, much longer than the new one

    auto encoder = component(QString(), true, in, out);
    encoder->setBladeOptions(options);
    EventRecorder events;
    events.attach(*encoder);
    bool existedAtStart = false;
    const EncodeStartHandler record = encoder->getEncodeStart();
    encoder->setEncodeStart([&](QObject *s, const QString &i, const QString &o) {
        existedAtStart = QFile::exists(o);
        record(s, i, o);
    });
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(existedAtStart, oldFileAtStart);
    QCOMPARE(QFileInfo(out).size(), qint64(events.fileSize));
    QVERIFY(testaudio::decodeMp3(out).ok);
}

void TestEncoder::deleteAfter_data()
{
    QTest::addColumn<BladeOptionSet>("options");
    QTest::addColumn<QString>("ending"); // complete, cancelled, failed
    QTest::addColumn<bool>("permanently");
    QTest::addColumn<QString>("removed"); // where the input went; empty: it stays

    const BladeOptionSet del{boDeleteAfter};
    QTest::newRow("complete") << del << "complete" << false << "to the Trash";
    QTest::newRow("complete, deleted permanently") << del << "complete" << true << "deleted";
    QTest::newRow("complete without the option") << BladeOptionSet() << "complete" << true << QString();
    QTest::newRow("cancelled") << del << "cancelled" << false << QString();
    QTest::newRow("failed") << del << "failed" << false << QString();
    // An MP3 never goes onto a device: the encode fails, the input stays.
    QTest::newRow("MP3 to a device") << del << "device" << false << QString();
}

void TestEncoder::deleteAfter()
{
    QFETCH(BladeOptionSet, options);
    QFETCH(QString, ending);
    QFETCH(bool, permanently);
    QFETCH(QString, removed);
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 2.0);
    QVERIFY(!in.isEmpty());
    const QString out = ending == QLatin1String("failed")   ? QStringLiteral("/dev/full")
                        : ending == QLatin1String("device") ? QStringLiteral("/dev/null")
                                                            : path(QStringLiteral("o.mp3"));
    auto encoder = component(QString(), true, in, out);
    encoder->setBladeOptions(options);
    encoder->setDeletePermanently(permanently);
    EventRecorder events;
    events.attach(*encoder);
    if (ending == QLatin1String("cancelled")) {
        const EncodeProgressHandler record = encoder->getEncodeProgress();
        TvelBladeEncDLL *owner = encoder.get();
        encoder->setEncodeProgress([record, owner](QObject *s, const QString &i, int p) {
            record(s, i, p);
            owner->TerminateCurrent();
        });
    }
    QString failure;
    run(*encoder, events, &failure);
    QCOMPARE(failure.isEmpty(), ending != QLatin1String("failed") && ending != QLatin1String("device"));
    QCOMPARE(QFile::exists(in), removed.isEmpty());
    QCOMPARE(events.removed, removed.isEmpty() ? QStringList() : QStringList{removed});
    QCOMPARE(m_home->trashedNames(),
             removed == QLatin1String("to the Trash") ? QStringList{QStringLiteral("in.wav")} : QStringList());
    QCOMPARE(events.keptReason, QString());
}

void TestEncoder::monoMixDownThatCancels_data()
{
    QTest::addColumn<double>("rightGain"); // the right channel is the left times this
    QTest::addColumn<QString>("reason");   // why the input is kept; empty: it goes

    QTest::newRow("right channel the left inverted")
        << -1.0 << "mixing it down to mono lost all of its signal: its channels cancel out";
    QTest::newRow("right channel nearly the left inverted")
        << -0.8 << "mixing it down to mono lost most of its signal (-19 dB)";
    QTest::newRow("correlated channels") << 0.8 << "";
}

void TestEncoder::monoMixDownThatCancels()
{
    QFETCH(double, rightGain);
    QFETCH(QString, reason);
    std::vector<qint16> samples(size_t(2 * 44100));
    for (size_t frame = 0; frame < samples.size() / 2; ++frame) {
        const double left = 16000.0 * std::sin(2.0 * M_PI * ToneHz * double(frame) / 44100.0);
        samples[2 * frame] = qint16(std::lround(left));
        samples[2 * frame + 1] = qint16(std::lround(left * rightGain));
    }
    const QString in = path(QStringLiteral("in.wav"));
    QVERIFY(testaudio::writeSamples(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, samples));

    auto encoder = component(QString(), true, in, path(QStringLiteral("out.mp3")));
    encoder->setBladeOptions({boMono, boDeleteAfter});
    EventRecorder events;
    events.attach(*encoder);
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(QFile::exists(in), !reason.isEmpty());
    QCOMPARE(events.keptReason, reason);
}

void TestEncoder::decodeStoppedShort_data()
{
    QTest::addColumn<QString>("kind"); // an input of makeInput
    QTest::addColumn<bool>("stopped");

    QTest::newRow("FLAC damaged in its middle") << "FLAC damaged in its middle" << true;
    QTest::newRow("whole FLAC") << "FLAC" << false;
    // libsndfile announces only the frames the file holds: nothing stops short.
    QTest::newRow("WAV cut in its data chunk") << "data chunk past the end" << false;
}

void TestEncoder::decodeStoppedShort()
{
    QFETCH(QString, kind);
    QFETCH(bool, stopped);
    const QString in = makeInput(kind);
    QVERIFY(!in.isEmpty());
    const InputFacts facts = readWhole(in);
    if (!stopped) {
        QCOMPARE(facts.stoppedShort, QString());
        return;
    }
    // It names the frame it stopped at, all it gave, and how far into the file.
    QVERIFY(facts.read > 0 && facts.read < facts.declared);
    QVERIFY2(facts.stoppedShort.startsWith(
                 QStringLiteral("decoding stopped at frame %1 of %2 (byte ").arg(facts.read).arg(facts.declared)),
             qPrintable(facts.stoppedShort));
    QVERIFY2(facts.stoppedShort.endsWith(QStringLiteral(" of %1)").arg(QFileInfo(in).size())),
             qPrintable(facts.stoppedShort));
    QVERIFY(!facts.unread.isEmpty());
}

void TestEncoder::cancelDuringEncode_data()
{
    QTest::addColumn<bool>("threaded");
    QTest::newRow("single-threaded") << false;
    QTest::newRow("threaded") << true;
}

void TestEncoder::cancelDuringEncode()
{
    QFETCH(bool, threaded);
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3.0);
    QVERIFY(!in.isEmpty());
    const QString out = path(QStringLiteral("out.mp3"));
    auto encoder = component(QString(), threaded, in, out);
    encoder->setBladeOptions({boDeleteAfter});
    EventRecorder events;
    events.attach(*encoder);
    const EncodeProgressHandler record = encoder->getEncodeProgress();
    TvelBladeEncDLL *owner = encoder.get();
    encoder->setEncodeProgress([record, owner](QObject *s, const QString &i, int p) {
        record(s, i, p);
        if (p >= 30)
            owner->TerminateCurrent(); // Cancel Encoding
    });
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // The chunk that saw the request is the last; the stream is flushed and EncodeEnd raised.
    QCOMPARE(events.events.last(), QStringLiteral("end"));
    QVERIFY(events.percents.last() >= 30);
    QVERIFY(events.percents.last() < 100);
    QCOMPARE(events.percents.size() - 1, events.percents.indexOf(events.percents.last()));
    QVERIFY(events.percents[events.percents.size() - 2] < 30);
    QCOMPARE(qint64(events.fileSize), QFileInfo(out).size());
    QVERIFY(QFile::exists(in));
    const testaudio::Mp3Info mp3 = testaudio::decodeMp3(out);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QVERIFY(mp3.seconds() > 0.5 && mp3.seconds() < 2.5);
    QVERIFY(!encoder->isBusy());
}

void TestEncoder::secondExecuteWhileBusyDoesNothing()
{
    const QString first = tone(QStringLiteral("first.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 2.0);
    const QString second = tone(QStringLiteral("second.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.5);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    auto encoder = component(QString(), true, first, path(QStringLiteral("first.mp3")));
    EventRecorder events;
    events.attach(*encoder);

    encoder->Execute();
    QPointer<TvelBladeEncDLLThread> worker = encoder->currentWorker();
    encoder->setFileIn(second);
    encoder->setFileOut(path(QStringLiteral("second.mp3")));
    encoder->Execute(); // ignored: busy
    QCOMPARE(encoder->currentWorker(), worker.data());
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), WaitMs);
    QCOMPARE(events.count(QStringLiteral("start")), 1);
    QCOMPARE(events.fileNameIn, first);
    QVERIFY(!QFile::exists(path(QStringLiteral("second.mp3"))));

    // The settings written meanwhile serve the next Execute.
    QString failure;
    run(*encoder, events, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(events.fileNameIn, second);
    QVERIFY(QFile::exists(path(QStringLiteral("second.mp3"))));
    // The replaced worker is released once its thread has finished.
    QTRY_VERIFY(worker.isNull());
}

void TestEncoder::executeFromEncodeEnd_data()
{
    QTest::addColumn<bool>("threaded");
    QTest::newRow("single-threaded") << false;
    QTest::newRow("threaded") << true;
}

void TestEncoder::executeFromEncodeEnd()
{
    QFETCH(bool, threaded);
    QStringList inputs;
    for (const char *name : {"a.wav", "b.wav", "c.wav"}) {
        inputs << tone(QString::fromLatin1(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.6);
        QVERIFY(!inputs.last().isEmpty());
    }
    auto encoder = component(QString(), threaded, inputs[0], path(QStringLiteral("a.mp3")));
    TvelBladeEncDLL *owner = encoder.get();
    QStringList order;
    QList<QPointer<TvelBladeEncDLLThread>> workers;
    bool newWorkerEachTime = true;
    encoder->setEncodeStart([&, owner](QObject *sender, const QString &in, const QString &) {
        order << QStringLiteral("start ") + QFileInfo(in).fileName();
        // The previous worker is still alive here (it made this one inside its EncodeEnd).
        newWorkerEachTime = newWorkerEachTime && sender == owner->currentWorker() &&
                            (workers.isEmpty() || workers.last().data() != sender);
        workers << QPointer<TvelBladeEncDLLThread>(qobject_cast<TvelBladeEncDLLThread *>(sender));
    });
    encoder->setEncodeEnd([&, owner](QObject *, const QString &in, qint32) {
        order << QStringLiteral("end ") + QFileInfo(in).fileName();
        // The queue driver starts the next track from here.
        const int next = int(inputs.indexOf(in)) + 1;
        if (next < inputs.size()) {
            owner->setFileIn(inputs[next]);
            owner->setFileOut(path(QFileInfo(inputs[next]).completeBaseName() + QStringLiteral(".mp3")));
            owner->Execute();
        }
    });
    encoder->Execute();
    if (threaded)
        QTRY_VERIFY_WITH_TIMEOUT(order.size() == 6, WaitMs);
    QCOMPARE(order.join(QLatin1Char(',')), QStringLiteral("start a.wav,end a.wav,start b.wav,end b.wav,start "
                                                          "c.wav,end c.wav"));
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
        QVERIFY(testaudio::decodeMp3(path(QString::fromLatin1(name))).ok);
    QCOMPARE(workers.size(), 3);
    QVERIFY(newWorkerEachTime);
    QVERIFY(workers[2]);
    QTRY_VERIFY_WITH_TIMEOUT(!encoder->isBusy() && workers[2]->isRunning() == false, WaitMs);
    // The replaced workers are released once they have finished; the last stays current.
    QTRY_VERIFY(workers[0].isNull() && workers[1].isNull());
    QCOMPARE(encoder->currentWorker(), workers[2].data());
}

void TestEncoder::closingDuringEncode_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("viaShutdown");

    // The worker waits for the window's thread at EncodeStart; the component goes.
    QTest::newRow("EncodeStart pending, destroyed") << "start" << false;
    // The worker waits with a progress event while the window closes.
    QTest::newRow("progress pending, destroyed") << "progress" << false;
    QTest::newRow("progress pending, Shutdown") << "progress" << true;
    // The window closes from inside a handler (a nested event loop).
    QTest::newRow("Shutdown inside a progress handler") << "inside" << true;
}

void TestEncoder::closingDuringEncode()
{
    QFETCH(QString, when);
    QFETCH(bool, viaShutdown);
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 4.0);
    QVERIFY(!in.isEmpty());
    const QByteArray inputBefore = fileHash(in);
    const QString out = path(QStringLiteral("out.mp3"));
    auto encoder = component(QString(), true, in, out);
    encoder->setBladeOptions({boDeleteAfter});
    EventRecorder events;
    events.attach(*encoder);
    TvelBladeEncDLL *owner = encoder.get();
    HandOverHold hold;
    if (when == QLatin1String("inside")) {
        const EncodeProgressHandler record = encoder->getEncodeProgress();
        encoder->setEncodeProgress([record, owner](QObject *s, const QString &i, int p) {
            record(s, i, p);
            owner->Shutdown();
        });
    }
    if (when == QLatin1String("progress")) {
        const EncodeProgressHandler record = encoder->getEncodeProgress();
        encoder->setEncodeProgress([record, &hold](QObject *s, const QString &i, int p) {
            record(s, i, p);
            hold.arm();
        });
    }

    encoder->Execute();
    QPointer<TvelBladeEncDLLThread> worker = encoder->currentWorker();
    if (when != QLatin1String("start"))
        QTRY_VERIFY_WITH_TIMEOUT(events.count(QStringLiteral("progress")) >= 1, WaitMs);
    if (when == QLatin1String("progress")) {
        // The worker encodes its next chunk and waits to report it.
        QTRY_VERIFY_WITH_TIMEOUT(hold.held(), WaitMs);
    }
    const QStringList seen = events.events;

    if (viaShutdown) {
        encoder->Shutdown();
        QVERIFY(worker->isFinished());
        encoder->Execute(); // a closed component starts nothing
        QCOMPARE(encoder->currentWorker(), worker.data());
    } else {
        encoder.reset();
        QVERIFY(worker.isNull());
    }
    // Nothing more reaches the handlers, whatever was still queued: the
    // worker has been joined, so everything it handed over is in the queue.
    hold.release();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(events.events, seen);
    QVERIFY(!events.events.contains(QLatin1String("end")));
    QCOMPARE(fileHash(in), inputBefore); // a stopped encode never deletes its input
    if (when == QLatin1String("start"))
        QVERIFY(!QFile::exists(out));
}

QTEST_GUILESS_MAIN(TestEncoder)
#include "tst_encoder.moc"
