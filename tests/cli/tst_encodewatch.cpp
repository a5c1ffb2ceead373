// `marlisk --encode --watch`: after the run, what arrives in the folder
// arguments is encoded through the run's own decision, until a stop signal;
// with the real encoder library, in the test's process (the stop signal is
// raised here, as the terminal's Ctrl+C would send it). And the watch's own
// part of the command: what it says of folders the system would not watch.

#include "TestAudio.h"
#include "TestFolders.h"
#include "cli/EncodeCommandLine.h"
#include "cli/RunReport.h"
#include "cli/StopSignals.h"
#include "cli/WatchRun.h"
#include "options/EncodeOptionTable.h"
#include "scan/TrackGathering.h"
#include "tags/Mp3InputRecord.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

namespace {

constexpr int WavPcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// Files written by tests/common are settled (modified long ago): each is
// finished as soon as it is closed.
constexpr FolderWatchTiming Quick{200, 25};

bool tone(const QString &path, double seconds)
{
    return QDir().mkpath(QFileInfo(path).path()) && TestAudio::writeTone(path, WavPcm16, 44100, 1, seconds, 440.0);
}

// Every file below folder, relative to it, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

struct Result
{
    int status = -1;
    QString out;
    QString err;
    bool allStepsTaken = false;
};

// One step of a watch: what it does once the command's output says it may
// (given the output and error output so far); true once it is done.
using Step = std::function<bool(const QString &out, const QString &err)>;

// Runs `marlisk --encode --watch OPTIONS` here, taking the steps one after
// the other while it runs, then raising SIGINT. A step that is not done in a
// minute stops the command all the same.
Result watch(const QStringList &options, const QList<Step> &steps)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    EncodeCommandLine command(EncodeOptionTable::defaultChoices(EncodeOptionTable::For::CommandLine), &out, &err,
                              false);
    command.setWatchTiming(Quick);
    Result result;
    qsizetype next = 0;
    bool raised = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (raised)
            return;
        while (next < steps.size() && steps.at(next)(QString::fromUtf8(out.data()), QString::fromUtf8(err.data()))) {
            ++next;
            clock.restart();
        }
        if (next == steps.size() || clock.elapsed() > 60000) {
            result.allStepsTaken = next == steps.size();
            raised = true;
            ::raise(SIGINT);
        }
    });
    poll.start();
    result.status = command.run(QStringList{"marlisk", "--encode", "--watch"} + options);
    result.out = QString::fromUtf8(out.data());
    result.err = QString::fromUtf8(err.data());
    return result;
}

// A step that waits for text in the output (or the error output).
Step until(const QString &text, bool onError = false)
{
    return [text, onError](const QString &out, const QString &err) { return (onError ? err : out).contains(text); };
}

// A step that waits a while, for whatever else would happen by then.
Step pause(int ms)
{
    auto clock = std::make_shared<QElapsedTimer>();
    return [clock, ms](const QString &, const QString &) {
        if (!clock->isValid())
            clock->start();
        return clock->elapsed() >= ms;
    };
}

// A step that waits for the output's nth line.
Step lines(int n)
{
    return [n](const QString &out, const QString &) { return out.count(QLatin1Char('\n')) >= n; };
}

Step act(std::function<bool()> action)
{
    return [action](const QString &, const QString &) {
        if (!action())
            qWarning("a step of the test failed");
        return true;
    };
}

// Where changes are heard of, with the system's limit on watches reached
// after `room` folders.
class LimitedEvents : public FolderEvents
{
public:
    explicit LimitedEvents(int room) : m_inner(FolderEvents::system()), m_room(room)
    {
        connect(m_inner.get(), &FolderEvents::changed, this, &FolderEvents::changed);
    }
    Added add(const QString &folder) override
    {
        if (m_room == 0)
            return {false, true, QStringLiteral("the system's limit on folder watches is reached")};
        --m_room;
        return m_inner->add(folder);
    }
    void remove(const QString &folder) override { m_inner->remove(folder); }

private:
    std::unique_ptr<FolderEvents> m_inner;
    int m_room;
};

} // namespace

class TestEncodeWatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void arrivingFileIsEncodedOnce();
    void changedFileMeetsTheExistingRule_data();
    void changedFileMeetsTheExistingRule();
    void stopSignalLeavesNoPartialMp3();
    void limitOnWatchesIsSaidOnce_data();
    void limitOnWatchesIsSaidOnce();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_music;
    QString m_out;
};

void TestEncodeWatch::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_music = m_dir->filePath(QStringLiteral("music"));
    m_out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(m_out));
    QVERIFY(tone(m_music + QStringLiteral("/A/a.wav"), 0.3));
}

void TestEncodeWatch::arrivingFileIsEncodedOnce()
{
    const QString a = m_music + QStringLiteral("/A/a.wav");
    const QString b = m_music + QStringLiteral("/B/C/b.wav");
    const QString single = m_dir->filePath(QStringLiteral("single.wav"));
    QVERIFY(tone(single, 0.2));
    const Result result = watch({"-j", "1", "-o", m_out, m_music, single},
                                {until(QStringLiteral("watching: "), true),
                                 // In folders made below the watched ones; a name a run passes over.
                                 act([&b] { return tone(b, 0.3); }), act([this] {
                                     return TestFolders::makeTree(m_music, {"B/notes.txt", "B/cover.jpg"});
                                 }),
                                 // Beside a single FILE argument: not watched.
                                 act([this] { return tone(m_dir->filePath(QStringLiteral("beside.wav")), 0.2); }),
                                 until(QStringLiteral("encoded: ") + b), pause(500)});
    QVERIFY(result.allStepsTaken);
    QCOMPARE(result.status, int(EncodeCommandLine::Interrupted));
    // a.wav by the run, b.wav by the watch; each once.
    QCOMPARE(result.out,
             QStringLiteral("encoded: %1 -> %2\nencoded: %3 -> %4\nencoded: %5 -> %6\n")
                 .arg(a, m_out + QStringLiteral("/music/A/a.mp3"), single, m_out + QStringLiteral("/single.mp3"), b,
                      m_out + QStringLiteral("/music/B/C/b.mp3")));
    QVERIFY2(result.err.contains(QStringLiteral("\nwatching: 2 folders (Ctrl+C stops)\n")), qPrintable(result.err));
    QVERIFY2(result.err.endsWith(
                 QStringLiteral("marlisk: stopped watching; 1 encoded, 0 skipped, 0 kept, 0 failed while watching\n")),
             qPrintable(result.err));
    QCOMPARE(filesBelow(m_out), (QStringList{"music/A/a.mp3", "music/B/C/b.mp3", "single.mp3"}));
    const Mp3TagFacts facts = readMp3TagFacts(m_out + QStringLiteral("/music/B/C/b.mp3"));
    QVERIFY(facts.record);
    QCOMPARE(facts.record->input, QStringLiteral("B/C/b.wav")); // its path below the folder argument
    QVERIFY(TestAudio::decodeMp3(m_out + QStringLiteral("/music/B/C/b.mp3")).ok);
}

void TestEncodeWatch::changedFileMeetsTheExistingRule_data()
{
    QTest::addColumn<QString>("existing"); // empty: the default, skip
    QTest::addColumn<bool>("encodedAgain");

    QTest::newRow("skip, the default") << QString() << false;
    QTest::newRow("update") << "update" << true;
}

void TestEncodeWatch::changedFileMeetsTheExistingRule()
{
    QFETCH(QString, existing);
    QFETCH(bool, encodedAgain);
    const QString a = m_music + QStringLiteral("/A/a.wav");
    const QString mp3 = m_out + QStringLiteral("/music/A/a.mp3");
    QByteArray before;
    QStringList options{"-o", m_out, m_music};
    if (!existing.isEmpty())
        options << "--existing" << existing;
    const Result result = watch(options, {until(QStringLiteral("watching: "), true), act([&] {
                                              before = TestFolders::fileBytes(mp3);
                                              return tone(a, 0.6); // longer: its size and time changed
                                          }),
                                          lines(2), pause(500)});
    QVERIFY(result.allStepsTaken);
    QCOMPARE(result.status, int(EncodeCommandLine::Interrupted));
    const QString encoded = QStringLiteral("encoded: %1 -> %2\n").arg(a, mp3);
    QCOMPARE(result.out, encoded + (encodedAgain ? encoded : QStringLiteral("skipped: %1: MP3 exists\n").arg(a)));
    QVERIFY(!before.isEmpty());
    if (encodedAgain)
        QVERIFY2(TestAudio::decodeMp3(mp3).seconds() > 0.5, "the MP3 of the changed input replaced the older one");
    else
        QCOMPARE(TestFolders::fileBytes(mp3), before);
}

void TestEncodeWatch::stopSignalLeavesNoPartialMp3()
{
    const QString longTake = m_music + QStringLiteral("/long.wav");
    const auto encoding = [this](const QString &, const QString &) {
        return filesBelow(m_out).filter(QStringLiteral(".part")).size() == 1;
    };
    const Result result = watch({"-o", m_out, m_music}, {until(QStringLiteral("watching: "), true),
                                                         act([&longTake] { return tone(longTake, 120.0); }), encoding});
    QVERIFY(result.allStepsTaken);
    QCOMPARE(result.status, int(EncodeCommandLine::Interrupted));
    QVERIFY2(!result.out.contains(longTake), qPrintable(result.out));
    QVERIFY2(result.err.endsWith(
                 QStringLiteral("marlisk: stopped watching; 0 encoded, 0 skipped, 0 kept, 0 failed while watching\n")),
             qPrintable(result.err));
    // Its encode stopped part way: no MP3 of it, nothing half-written left, its input kept.
    QCOMPARE(filesBelow(m_out), QStringList{"music/A/a.mp3"});
    QVERIFY(QFile::exists(longTake));
}

void TestEncodeWatch::limitOnWatchesIsSaidOnce_data()
{
    QTest::addColumn<bool>("verbose");
    QTest::newRow("counted") << false;
    QTest::newRow("named with -v") << true;
}

void TestEncodeWatch::limitOnWatchesIsSaidOnce()
{
    QFETCH(bool, verbose);
    QVERIFY(QDir().mkpath(m_music + QStringLiteral("/B")));
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    RunReport report(&out, &err, false);
    // music and A are watched; B is not, nor a folder made later.
    WatchRun run({m_music}, {}, Quick, std::make_unique<LimitedEvents>(2));
    QStringList encoded;
    StopSignals stopSignals([&run] { run.stop(); });
    QTimer::singleShot(0, [this] {
        QVERIFY(QDir().mkpath(m_music + QStringLiteral("/A/new")));
        QVERIFY(tone(m_music + QStringLiteral("/B/b.wav"), 0.2));
        QVERIFY(tone(m_music + QStringLiteral("/A/a2.wav"), 0.2));
    });
    run.exec(report, verbose, [&](TrackGathering &gathering) {
        for (const GatheredTrack &track : gathering.tracks)
            encoded << track.recordName;
        // Once the folder made is said too.
        QTimer::singleShot(500, [&run] { run.stop(); });
        return true;
    });
    QCOMPARE(encoded, QStringList{"A/a2.wav"});
    QCOMPARE(run.unwatchedCount(), 2);
    QString expected = QStringLiteral("watching: 2 folders (Ctrl+C stops)\n"
                                      "marlisk: the system's limit on folder watches is reached: 1 folder is not "
                                      "watched, and files that arrive in them are not encoded%1\n")
                           .arg(verbose ? QString() : QStringLiteral(" (-v names them)"));
    if (verbose)
        expected += QStringLiteral("not watched: %1/B\nnot watched: %1/A/new\n").arg(m_music);
    QCOMPARE(QString::fromUtf8(err.data()), expected);
}

QTEST_GUILESS_MAIN(TestEncodeWatch)
#include "tst_encodewatch.moc"
