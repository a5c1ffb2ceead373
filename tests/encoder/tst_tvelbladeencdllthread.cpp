// The encoder's worker (TvelBladeEncDLLThread): loading the library, what it
// gives the library and what comes out (against the real BLADEENC.DLL, MP3s
// decoded back with libmpg123, and against fake libraries), the info frame and
// the quality modes, its events and end notice, and handlers that fail.

#include "EncoderTestSupport.h"
#include "TestAudio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

class TestTvelBladeEncDLLThread : public QObject, protected EncoderFixture
{
    Q_OBJECT

private slots:
    void init() { initFixture(); }
    void cleanup() { cleanupFixture(); }

    // Real library: what comes out.
    void encodesAtOwnRateAndChannels_data();
    void encodesAtOwnRateAndChannels();
    void headerFlags_data();
    void headerFlags();

    // What the library is given and writes.
    void progressClimbsOverLargeInput();
    void largeWritesReachTheFile();

    // Loading.
    void loadBladeDLLNames_data();
    void loadBladeDLLNames();
    void versionsAfterFailedLoads();
    void workerStartedAtOnce();
    void workerEndNoticeComesOnceBeforeEnd_data();
    void workerEndNoticeComesOnceBeforeEnd();

    // The info frame: exact length, and how the worker puts it in place.
    void exactLengthWithInfoFrame_data();
    void exactLengthWithInfoFrame();
    // ABR, VBR and ReplayGain, with the real library.
    void qualityModes_data();
    void qualityModes();
    void qualityRecordGivenToLibrary_data();
    void qualityRecordGivenToLibrary();
    void infoFrameFromLibrary_data();
    void infoFrameFromLibrary();

    // Handlers that throw.
    void handlerFailures_data();
    void handlerFailures();
};

void TestTvelBladeEncDLLThread::encodesAtOwnRateAndChannels_data()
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
    for (const TestAudio::InputFormat &input : TestAudio::inputFormats()) {
        const bool opus = (input.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS;
        QTest::newRow(qPrintable(QStringLiteral("%1 stereo").arg(QLatin1String(input.name))))
            << input.format << (opus ? 48000 : 44100) << 2 << BladeOptionSet() << 2;
    }
    QTest::newRow("Opus mono") << (SF_FORMAT_OGG | SF_FORMAT_OPUS) << 48000 << 1 << BladeOptionSet() << 1;
}

void TestTvelBladeEncDLLThread::encodesAtOwnRateAndChannels()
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
    const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(out);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.rate, long(rate));
    QCOMPARE(mp3.channels, expectedChannels);
    const qint64 inputFrames = qint64(seconds * rate);
    QVERIFY2(std::llabs(mp3.frames() - inputFrames) <= 2 * MpegFrame,
             qPrintable(QStringLiteral("%1 frames decoded from %2").arg(mp3.frames()).arg(inputFrames)));
    for (int channel = 0; channel < expectedChannels; ++channel) {
        const double share = TestAudio::toneShare(mp3.samples, expectedChannels, channel, rate, ToneHz);
        QVERIFY2(share > 0.8, qPrintable(QStringLiteral("channel %1: %2").arg(channel).arg(share)));
    }
}

void TestTvelBladeEncDLLThread::headerFlags_data()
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

void TestTvelBladeEncDLLThread::headerFlags()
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

    const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(out);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.isPrivate, options.contains(boPrivate));
    QCOMPARE(mp3.crc, options.contains(boCRC));
    QCOMPARE(mp3.copyright, options.contains(boCopyRight));
    QCOMPARE(mp3.original, options.contains(boOriginal));
    QCOMPARE(mp3.bitrate, 128);
}

void TestTvelBladeEncDLLThread::progressClimbsOverLargeInput()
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

void TestTvelBladeEncDLLThread::largeWritesReachTheFile()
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

void TestTvelBladeEncDLLThread::loadBladeDLLNames_data()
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

void TestTvelBladeEncDLLThread::loadBladeDLLNames()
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

void TestTvelBladeEncDLLThread::versionsAfterFailedLoads()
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

void TestTvelBladeEncDLLThread::workerStartedAtOnce()
{
    // Not made suspended: the thread runs at once, here with no input, which
    // fails; with no EncodeFailed handler the failure is logged.
    QTest::ignoreMessage(QtWarningMsg, "Unable to encode: the track has no input file name");
    TvelBladeEncDLLThread worker(false, binDir());
    QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), WaitMs);
    QVERIFY(worker.GetDLLLoaded());
}

void TestTvelBladeEncDLLThread::workerEndNoticeComesOnceBeforeEnd_data()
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

void TestTvelBladeEncDLLThread::workerEndNoticeComesOnceBeforeEnd()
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

void TestTvelBladeEncDLLThread::exactLengthWithInfoFrame_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bitRate");

    QTest::newRow("44.1 kHz stereo") << 44100 << 2 << 128;
    QTest::newRow("22.05 kHz mono") << 22050 << 1 << 64;
    QTest::newRow("48 kHz stereo") << 48000 << 2 << 192;
    QTest::newRow("8 kHz stereo, 128 moved to 64") << 8000 << 2 << 128;
}

void TestTvelBladeEncDLLThread::exactLengthWithInfoFrame()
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
    const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(out);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.rate, long(rate));
    QCOMPARE(mp3.channels, channels);
    QCOMPARE(mp3.frames(), qint64(3 * rate));
    QCOMPARE(qint64(events.fileSize), QFileInfo(out).size());
}

void TestTvelBladeEncDLLThread::qualityModes_data()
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
void TestTvelBladeEncDLLThread::qualityModes()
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

    const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(out);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.rate, long(rate));
    QCOMPARE(mp3.channels, monoOutput ? 1 : channels);
    QCOMPARE(mp3.frames(), qint64(3 * rate));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(uchar(bytes[3]) >> 6, headerMode);
    const TestAudio::InfoTag tag = TestAudio::readInfoTag(bytes);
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

void TestTvelBladeEncDLLThread::qualityRecordGivenToLibrary_data()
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

void TestTvelBladeEncDLLThread::qualityRecordGivenToLibrary()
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

void TestTvelBladeEncDLLThread::infoFrameFromLibrary_data()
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

void TestTvelBladeEncDLLThread::infoFrameFromLibrary()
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

void TestTvelBladeEncDLLThread::handlerFailures_data()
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

void TestTvelBladeEncDLLThread::handlerFailures()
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
    QVERIFY(TestAudio::writeSamples(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, noise(1250, 2)));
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
QTEST_GUILESS_MAIN(TestTvelBladeEncDLLThread)
#include "tst_tvelbladeencdllthread.moc"
