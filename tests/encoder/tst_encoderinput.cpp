// How the encoder reads its inputs (EncoderInput, through the worker): the
// samples and the record the library gets, raw bytes, which inputs are encoded
// whole, which fail and which are deleted after, decoding that stops short,
// and a mix-down to mono that loses the signal.

#include "ChunkFile.h"
#include "EncoderTestSupport.h"
#include "TestAudio.h"
#include "encoder/EncoderInput.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <utility>

class TestEncoderInput : public QObject, protected EncoderFixture
{
    Q_OBJECT

private slots:
    void init() { initFixture(); }
    void cleanup() { cleanupFixture(); }

    // What the library is given.
    void samplesAndRecordGivenToLibrary_data();
    void samplesAndRecordGivenToLibrary();
    void rawInputs_data();
    void rawInputs();

    // Which inputs are encoded whole, which fail, and which are deleted after.
    void inputsWithDeleteAfter_data();
    void inputsWithDeleteAfter();
    void decodeStoppedShort_data();
    void decodeStoppedShort();
    void decodeStoppedShortFailsTheTrack_data();
    void decodeStoppedShortFailsTheTrack();
    void monoMixDownThatCancels_data();
    void monoMixDownThatCancels();

private:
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
};

QString TestEncoderInput::makeInput(const QString &kind)
{
    using TestAudio::ChunkFile;
    const int pcm16 = SF_FORMAT_PCM_16;
    const auto sndfile = [this](int format, int rate, double frequency) {
        return tone(QStringLiteral("in.wav"), format, rate, 2, 2.0, frequency);
    };
    const auto bytes = [this](const ChunkFile &file, const char *name) {
        const QString in = path(QString::fromLatin1(name));
        return file.write(in) ? in : QString();
    };
    const QByteArray fmt = TestAudio::waveFormat(TestAudio::WaveFormatPcm, 2, 44100, 16);
    const QByteArray twoSeconds = TestAudio::toneBytes(44100, 2, 2.0, ToneHz);
    const QByteArray oneSecond = TestAudio::toneBytes(44100, 2, 1.0, ToneHz);
    const QByteArray silence(4000, '\0');
    const auto wavWithFormat = [&](const QByteArray &format) {
        return bytes(ChunkFile::riff().chunk("fmt ", format).chunk("data", silence), "in.wav");
    };
    const auto aiffWithCommon = [&](const QByteArray &common) {
        return bytes(ChunkFile::form().chunk("COMM", common).chunk("SSND", TestAudio::aiffSoundHeader() + silence),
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
        return TestAudio::settleFile(in, 2) ? in : QString();
    }
    if (kind == QLatin1String("WAV without samples")) {
        const QString in = path(QStringLiteral("in.wav"));
        return TestAudio::writeSamples(in, SF_FORMAT_WAV | pcm16, 44100, 2, std::vector<qint16>()) ? in : QString();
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
                         .chunk("fmt ", TestAudio::waveFormat(TestAudio::WaveFormatFloat, 2, 44100, 32))
                         .chunk("data", TestAudio::floatSamples(values, 32)),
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
                .chunk("COMM", TestAudio::aiffCommon(2, 0, 16, 44100))
                .rawChunk("SSND", 0, TestAudio::aiffSoundHeader() + TestAudio::toneBytes(44100, 2, 2.0, ToneHz, true)),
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
            ChunkFile().append(TestAudio::id3v2Tag(1024)).beginRiff().chunk("fmt ", fmt).chunk("data", twoSeconds),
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
                .chunk("COMM", TestAudio::aiffCommon(2, 88200, 16, 44100))
                .chunk("SSND", TestAudio::aiffSoundHeader(400000) + TestAudio::toneBytes(44100, 2, 2.0, ToneHz, true)),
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
        for (const auto &[id, body] : TestAudio::riffChunks(written))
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
        return !in.isEmpty() && file.resize(file.size() / 2) && TestAudio::settleFile(in) ? in : QString();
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
        return file.seek(0) && file.write(flac) == flac.size() && file.flush() && TestAudio::settleFile(in) ? in
                                                                                                            : QString();
    }
    if (kind == QLatin1String("Ogg Vorbis"))
        return tone(QStringLiteral("in.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 2.0, ToneHz);
    if (kind == QLatin1String("Opus")) {
        const QString in = path(QStringLiteral("in.opus"));
        return TestAudio::writeOpusTone(in, 2, 2.0, ToneHz) ? in : QString();
    }
    if (kind == QLatin1String("Ogg Vorbis, two files chained")) {
        const QByteArray one = TestAudio::toneFileBytes(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 1.0, ToneHz);
        const QString in = path(QStringLiteral("in.ogg"));
        return !one.isEmpty() && writeBytes(in, one + one) ? in : QString();
    }
    if (kind == QLatin1String("WAV, 0 channels"))
        return wavWithFormat(TestAudio::waveFormat(TestAudio::WaveFormatPcm, 0, 44100, 16));
    if (kind == QLatin1String("WAV, 2000 channels"))
        return wavWithFormat(TestAudio::waveFormat(TestAudio::WaveFormatPcm, 2000, 44100, 16));
    if (kind == QLatin1String("WAV, rate 0"))
        return wavWithFormat(TestAudio::waveFormat(TestAudio::WaveFormatPcm, 2, 0, 16));
    if (kind == QLatin1String("WAV, rate 4000000000"))
        return wavWithFormat(TestAudio::waveFormat(TestAudio::WaveFormatPcm, 2, 4000000000u, 16));
    if (kind == QLatin1String("WAV, 0 bits"))
        return wavWithFormat(TestAudio::waveFormat(TestAudio::WaveFormatPcm, 2, 44100, 0));
    if (kind == QLatin1String("WAV, unknown format tag"))
        return wavWithFormat(TestAudio::waveFormat(0x1234, 2, 44100, 16));
    if (kind == QLatin1String("WAV cut at 20 bytes"))
        return bytes(ChunkFile::riff().chunk("fmt ", fmt).chunk("data", twoSeconds).truncate(20), "in.wav");
    if (kind == QLatin1String("AIFF, 0 channels"))
        return aiffWithCommon(TestAudio::aiffCommon(0, 1000, 16, 44100));
    if (kind == QLatin1String("AIFF, rate 0"))
        return aiffWithCommon(TestAudio::aiffCommon(2, 1000, 16, 0));
    if (kind == QLatin1String("AIFF cut at 20 bytes"))
        return bytes(ChunkFile::form()
                         .chunk("COMM", TestAudio::aiffCommon(2, 1000, 16, 44100))
                         .chunk("SSND", TestAudio::aiffSoundHeader() + silence)
                         .truncate(20),
                     "in.aiff");
    return QString();
}

TestEncoderInput::InputFacts TestEncoderInput::readWhole(const QString &in)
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

void TestEncoderInput::samplesAndRecordGivenToLibrary_data()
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

void TestEncoderInput::samplesAndRecordGivenToLibrary()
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
        QVERIFY(TestAudio::ChunkFile::riff()
                    .chunk("fmt ", TestAudio::waveFormat(TestAudio::WaveFormatFloat, quint16(channels), quint32(rate),
                                                         quint16(bits)))
                    .chunk("data", TestAudio::floatSamples(values, bits))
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
        QVERIFY(TestAudio::writeSamples(in, format, rate, channels, fileSamples));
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

void TestEncoderInput::rawInputs_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("percents");

    // Pieces of 2000 bytes (1000 samples per chunk). An empty input fails
    // (inputsWithDeleteAfter).
    QTest::newRow("odd length") << 10001 << QList<int>{19, 39, 59, 79, 99, 100};
    QTest::newRow("one short piece") << 999 << QList<int>{100};
    QTest::newRow("whole pieces") << 6000 << QList<int>{33, 66, 100};
}

void TestEncoderInput::rawInputs()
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

void TestEncoderInput::inputsWithDeleteAfter_data()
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

void TestEncoderInput::inputsWithDeleteAfter()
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
    const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(out);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.rate, long(mp3Rate));
    QCOMPARE(mp3.channels, 2);
    // The info frame lets the decoder trim the encoder's delay and padding: the
    // input's length to the sample (resampled: to the sample at the MP3's rate).
    // (A negative length: what the decoder gave of a file cut short.)
    QCOMPARE(mp3.frames(), seconds < 0 ? facts.read : qint64(std::llround(seconds * mp3Rate)));
    for (int channel = 0; channel < 2 && mp3.frames() > 0; ++channel) {
        const double share = TestAudio::toneShare(mp3.samples, 2, channel, mp3.rate, frequency);
        QVERIFY2(share > 0.8, qPrintable(QStringLiteral("channel %1: %2").arg(channel).arg(share)));
    }
}

void TestEncoderInput::decodeStoppedShort_data()
{
    QTest::addColumn<QString>("kind"); // an input of makeInput
    QTest::addColumn<bool>("stopped");

    QTest::newRow("FLAC damaged in its middle") << "FLAC damaged in its middle" << true;
    QTest::newRow("whole FLAC") << "FLAC" << false;
    // libsndfile announces only the frames the file holds: nothing stops short.
    QTest::newRow("WAV cut in its data chunk") << "data chunk past the end" << false;
}

void TestEncoderInput::decodeStoppedShort()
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

void TestEncoderInput::decodeStoppedShortFailsTheTrack_data()
{
    QTest::addColumn<bool>("olderMp3"); // an MP3 is at the name before the encode

    QTest::newRow("name free: the partial MP3 takes it") << false;
    QTest::newRow("an older MP3 stays whole") << true;
}

void TestEncoderInput::decodeStoppedShortFailsTheTrack()
{
    QFETCH(bool, olderMp3);
    const QString in = makeInput(QStringLiteral("FLAC cut short"));
    QVERIFY(!in.isEmpty());
    const QByteArray inputBefore = fileHash(in);
    const QString out = path(QStringLiteral("out.mp3"));
    const QByteArray older = TestAudio::silentMp3Frames(2);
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
        const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(out);
        QVERIFY2(mp3.ok, qPrintable(mp3.error));
        QVERIFY(mp3.frames() > 0 && mp3.frames() < 88200);
    }
}

void TestEncoderInput::monoMixDownThatCancels_data()
{
    QTest::addColumn<double>("rightGain"); // the right channel is the left times this
    QTest::addColumn<QString>("reason");   // why the input is kept; empty: it goes

    QTest::newRow("right channel the left inverted")
        << -1.0 << "mixing it down to mono lost all of its signal: its channels cancel out";
    QTest::newRow("right channel nearly the left inverted")
        << -0.8 << "mixing it down to mono lost most of its signal (-19 dB)";
    QTest::newRow("correlated channels") << 0.8 << "";
}

void TestEncoderInput::monoMixDownThatCancels()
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
    QVERIFY(TestAudio::writeSamples(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, samples));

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
QTEST_GUILESS_MAIN(TestEncoderInput)
#include "tst_encoderinput.moc"
