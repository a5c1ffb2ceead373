// What an encode leaves on disk (TvelBladeEncDLLThread with Mp3Output and the
// input deletion): a failed encode leaves no MP3 of its own and no temporary
// file, an older MP3 stays whole until the new one is complete and tagged, and
// an input asked to be deleted goes only when nothing speaks against it.

#include "ChunkFile.h"
#include "EncoderTestSupport.h"
#include "TestAudio.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtTest>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

} // namespace

class TestTvelBladeEncDLLThreadFiles : public QObject, protected EncoderFixture
{
    Q_OBJECT

private slots:
    void init() { initFixture(); }
    void cleanup() { cleanupFixture(); }

    // Failures: nothing of the MP3 is left, and the input stays.
    void libraryFailures_data();
    void libraryFailures();
    void fileFailures_data();
    void fileFailures();
    void failedEncodeKeepsOlderMp3_data();
    void failedEncodeKeepsOlderMp3();
    void nonRegularFilesRefused_data();
    void nonRegularFilesRefused();
    void emptyFileIn_data();
    void emptyFileIn();

    // The MP3 takes its name.
    void emptyFileOutWritesDotMp3();
    void allowOverWrite_data();
    void allowOverWrite();
    void mp3ReadyBeforeMove();
    void tagsNotWrittenFailTheTrack();

    // Whether the input is deleted after.
    void inputChangedDuringEncodeIsKept_data();
    void inputChangedDuringEncodeIsKept();
    void inputOpenForWritingIsKept_data();
    void inputOpenForWritingIsKept();
    void deleteAfter_data();
    void deleteAfter();
};

void TestTvelBladeEncDLLThreadFiles::libraryFailures_data()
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

void TestTvelBladeEncDLLThreadFiles::libraryFailures()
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

void TestTvelBladeEncDLLThreadFiles::fileFailures_data()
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

void TestTvelBladeEncDLLThreadFiles::fileFailures()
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
        QVERIFY(TestAudio::writeTone(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.0, ToneHz));
    if (input == QLatin1String("tone3"))
        QVERIFY(TestAudio::writeTone(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 3, 1.0, ToneHz));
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
            std::unique_ptr<TestFolders::FileSizeLimit> limit;
            if (diskFull)
                limit = std::make_unique<TestFolders::FileSizeLimit>(1);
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

void TestTvelBladeEncDLLThreadFiles::failedEncodeKeepsOlderMp3_data()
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

void TestTvelBladeEncDLLThreadFiles::failedEncodeKeepsOlderMp3()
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
        QVERIFY(TestAudio::ChunkFile::riff().truncate(20).write(in));
    else if (failing == QLatin1String("empty"))
        QVERIFY(TestAudio::writeSamples(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, std::vector<qint16>()));
    else if (failing != QLatin1String("missing"))
        QVERIFY(TestAudio::writeTone(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.0, ToneHz));
    message.replace(QLatin1String("<in>"), in);
    const QString out = path(QStringLiteral("song.mp3"));
    const QByteArray older = TestAudio::silentMp3Frames(2);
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

void TestTvelBladeEncDLLThreadFiles::nonRegularFilesRefused_data()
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

void TestTvelBladeEncDLLThreadFiles::nonRegularFilesRefused()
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
        QVERIFY(TestAudio::writeTone(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.5, ToneHz));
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

void TestTvelBladeEncDLLThreadFiles::emptyFileIn_data()
{
    QTest::addColumn<bool>("threaded");
    QTest::newRow("single-threaded") << false;
    QTest::newRow("threaded") << true;
}

void TestTvelBladeEncDLLThreadFiles::emptyFileIn()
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

void TestTvelBladeEncDLLThreadFiles::emptyFileOutWritesDotMp3()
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
    QVERIFY(TestAudio::decodeMp3(path(QStringLiteral(".mp3"))).ok);
}

void TestTvelBladeEncDLLThreadFiles::allowOverWrite_data()
{
    QTest::addColumn<BladeOptionSet>("options");
    QTest::addColumn<bool>("oldFileAtStart");
    // Either way an older MP3 is replaced when the new one is complete, never before.
    QTest::newRow("boAllowOverWrite: replaced when complete") << BladeOptionSet{boAllowOverWrite} << true;
    QTest::newRow("without: replaced when complete") << BladeOptionSet() << true;
}

void TestTvelBladeEncDLLThreadFiles::allowOverWrite()
{
    QFETCH(BladeOptionSet, options);
    QFETCH(bool, oldFileAtStart);
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.5);
    QVERIFY(!in.isEmpty());
    const QString out = path(QStringLiteral("out.mp3"));
    QVERIFY(writeBytes(out, TestAudio::silentMp3Frames(10000))); // an older MP3, much longer than the new one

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
    QVERIFY(TestAudio::decodeMp3(out).ok);
}

void TestTvelBladeEncDLLThreadFiles::mp3ReadyBeforeMove()
{
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.0);
    QVERIFY(!in.isEmpty());
    const QString out = path(QStringLiteral("out.mp3"));
    const QByteArray older = TestAudio::silentMp3Frames(2);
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
        complete = TestAudio::decodeMp3(mp3Path).ok;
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

void TestTvelBladeEncDLLThreadFiles::tagsNotWrittenFailTheTrack()
{
    const QString in = tone(QStringLiteral("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.0);
    QVERIFY(!in.isEmpty());
    const QByteArray inputBefore = fileHash(in);
    const QString out = path(QStringLiteral("out.mp3"));
    const QByteArray older = TestAudio::silentMp3Frames(2);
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

void TestTvelBladeEncDLLThreadFiles::inputChangedDuringEncodeIsKept_data()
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

void TestTvelBladeEncDLLThreadFiles::inputChangedDuringEncodeIsKept()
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
    const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(out);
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

void TestTvelBladeEncDLLThreadFiles::inputOpenForWritingIsKept_data()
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

void TestTvelBladeEncDLLThreadFiles::inputOpenForWritingIsKept()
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
    QVERIFY(TestAudio::settleFile(in));
    // The worker, started meanwhile, takes leases as this thread does.
    std::unique_ptr<TestFolders::ObeyPermissions> obey;
    if (other == QLatin1String("none, another user's file")) {
        QVERIFY2(::chown(QFile::encodeName(in).constData(), 65534, 65534) == 0, std::strerror(errno));
        obey = std::make_unique<TestFolders::ObeyPermissions>();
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

    const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(out);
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

void TestTvelBladeEncDLLThreadFiles::deleteAfter_data()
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

void TestTvelBladeEncDLLThreadFiles::deleteAfter()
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
QTEST_GUILESS_MAIN(TestTvelBladeEncDLLThreadFiles)
#include "tst_tvelbladeencdllthread_files.moc"
