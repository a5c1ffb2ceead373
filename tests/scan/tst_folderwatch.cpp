// The watch of folder trees: which files arrive and change, when they count
// as finished, the folders made below, and folders the system would not watch.
// With the system's own events (inotify) and with QFileSystemWatcher's.

#include "TestAudio.h"
#include "TestFolders.h"
#include "encoder/InputWriters.h"
#include "scan/FolderWatch.h"
#include "scan/TrackGathering.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <utility>

namespace {

constexpr int WavPcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// Quick rechecks; a file modified before the test wrote it (every writer of
// tests/common settles what it writes) counts as finished at once.
constexpr FolderWatchTiming Quick{200, 25};

enum class Source
{
    System,
    FolderWatcher,
};

std::unique_ptr<FolderEvents> eventsOf(Source source)
{
    return source == Source::System ? FolderEvents::system() : FolderEvents::folderWatcher();
}

bool tone(const QString &path, double seconds = 0.2)
{
    return TestAudio::writeTone(path, WavPcm16, 44100, 1, seconds, 440.0);
}

// The finished files as the watch hands them out, "relative" each, and the refusals.
struct Taken
{
    QStringList files;
    QStringList refused;
    QList<FolderWatch::Unwatched> unwatched;
    QString root;

    void attach(FolderWatch &watch)
    {
        QObject::connect(&watch, &FolderWatch::news, [this, &watch] {
            for (const FolderWatch::File &file : watch.takeFinished()) {
                files << file.relative;
                root = file.root;
            }
            for (const FolderWatch::Refusal &refusal : watch.takeRefused())
                refused << refusal.path + QStringLiteral(": ") + refusal.reason;
            unwatched << watch.takeUnwatched();
        });
    }
};

// Lets the event loop run for a few rechecks: what would be handed out by
// then is.
void settleDown(const FolderWatchTiming &timing = Quick)
{
    QTest::qWait(int(timing.settleMs) + 8 * timing.recheckMs);
}

// The system's events, with its limit on watches reached after `room` folders.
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
            return {false, true, QStringLiteral("the limit")};
        --m_room;
        return m_inner->add(folder);
    }
    void remove(const QString &folder) override { m_inner->remove(folder); }

private:
    std::unique_ptr<FolderEvents> m_inner;
    int m_room;
};

} // namespace

Q_DECLARE_METATYPE(Source)

class TestFolderWatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void arrivalsAreFinishedOnce_data();
    void arrivalsAreFinishedOnce();
    void changedFileIsFinishedAgain_data();
    void changedFileIsFinishedAgain();
    void freshFileWaitsForItsSettleTime();
    void fileOpenForWritingWaits();
    void fileThatIsNoTrackIsRefused();
    void removedFolderIsForgotten();
    void limitOnWatchesLeavesTheRestWatched();
    void finishedFileIsGatheredAsARunGathersIt();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
};

void TestFolderWatch::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->filePath(QStringLiteral("music"));
    QVERIFY(TestFolders::makeTree(m_root, {"A/", ".hidden/", "A/notes.txt"}));
    QVERIFY(tone(m_root + QStringLiteral("/A/old.wav")));
}

void TestFolderWatch::arrivalsAreFinishedOnce_data()
{
    QTest::addColumn<Source>("source");
    QTest::newRow("inotify") << Source::System;
    QTest::newRow("QFileSystemWatcher") << Source::FolderWatcher;
}

void TestFolderWatch::arrivalsAreFinishedOnce()
{
    QFETCH(Source, source);
    FolderWatch watch(Quick, eventsOf(source));
    Taken taken;
    taken.attach(watch);
    watch.watchTree(m_root);
    QCOMPARE(watch.watchedCount(), 2); // music and A; the hidden folder is left out

    // A file arrives; others that a run passes over by their names arrive too.
    QVERIFY(tone(m_root + QStringLiteral("/new.wav")));
    QVERIFY(TestFolders::makeTree(m_root, {"cover.jpg", "A/more.txt", ".secret.wav", ".hidden/in.wav"}));
    QVERIFY(tone(m_root + QStringLiteral("/.hidden/in2.wav")));
    // A folder made below a watched one, and a file in it.
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/B/C")));
    QVERIFY(QTest::qWaitFor([&watch] { return watch.watchedCount() == 4; }, 10000));
    QVERIFY(tone(m_root + QStringLiteral("/B/C/deep.wav")));
    // A folder moved in with its files.
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside + QStringLiteral("/M/N")));
    QVERIFY(tone(outside + QStringLiteral("/M/m.wav")));
    QVERIFY(tone(outside + QStringLiteral("/M/N/n.wav")));
    QVERIFY(QDir().rename(outside + QStringLiteral("/M"), m_root + QStringLiteral("/M")));
    // A file that was there: its permissions change, not its content.
    QVERIFY(QFile::setPermissions(m_root + QStringLiteral("/A/old.wav"), QFile::ReadOwner | QFile::WriteOwner));

    QVERIFY2(QTest::qWaitFor([&taken] { return taken.files.size() >= 4; }, 10000), qPrintable(taken.files.join(',')));
    settleDown();
    taken.files.sort();
    QCOMPARE(taken.files, (QStringList{"B/C/deep.wav", "M/N/n.wav", "M/m.wav", "new.wav"}));
    QCOMPARE(taken.root, m_root);
    QVERIFY(taken.refused.isEmpty());
    QCOMPARE(watch.watchedCount(), 6);
}

void TestFolderWatch::changedFileIsFinishedAgain_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<bool>("inPlace"); // rewritten in place; otherwise written beside it and renamed over it

    QTest::newRow("inotify, in place") << Source::System << true;
    QTest::newRow("inotify, renamed over") << Source::System << false;
    // QFileSystemWatcher hears of entries only.
    QTest::newRow("QFileSystemWatcher, renamed over") << Source::FolderWatcher << false;
}

void TestFolderWatch::changedFileIsFinishedAgain()
{
    QFETCH(Source, source);
    QFETCH(bool, inPlace);
    FolderWatch watch(Quick, eventsOf(source));
    Taken taken;
    taken.attach(watch);
    watch.watchTree(m_root);
    const QString old = m_root + QStringLiteral("/A/old.wav");
    const auto change = [&](double seconds) {
        if (inPlace)
            return tone(old, seconds);
        const QString beside = m_dir->filePath(QStringLiteral("beside.wav"));
        return tone(beside, seconds) && QFile::remove(old) && QFile::rename(beside, old);
    };

    for (const double seconds : {0.3, 0.4}) {
        QVERIFY(change(seconds));
        QVERIFY(QTest::qWaitFor([&taken] { return !taken.files.isEmpty(); }, 10000));
        settleDown();
        QCOMPARE(taken.files, QStringList{"A/old.wav"});
        taken.files.clear();
    }
}

void TestFolderWatch::freshFileWaitsForItsSettleTime()
{
    const FolderWatchTiming timing{1500, 50};
    FolderWatch watch(timing);
    Taken taken;
    taken.attach(watch);
    watch.watchTree(m_root);
    const QString path = m_root + QStringLiteral("/fresh.wav");
    QVERIFY(tone(path));
    QVERIFY(TestAudio::settleFile(path, 0)); // modified now, as a recorder's last write leaves it
    const qint64 modified = QDateTime::currentMSecsSinceEpoch();

    QVERIFY(QTest::qWaitFor([&taken] { return !taken.files.isEmpty(); }, 10000));
    QVERIFY2(QDateTime::currentMSecsSinceEpoch() - modified >= timing.settleMs,
             "finished before its settle time was over");
    QCOMPARE(taken.files, QStringList{"fresh.wav"});
}

void TestFolderWatch::fileOpenForWritingWaits()
{
    FolderWatch watch(Quick);
    Taken taken;
    taken.attach(watch);
    watch.watchTree(m_root);
    const QByteArray bytes = TestAudio::toneFileBytes(WavPcm16, 44100, 1, 0.2);
    QVERIFY(!bytes.isEmpty());
    const QString path = m_root + QStringLiteral("/recording.wav");
    QFile recorder(path);
    QVERIFY(recorder.open(QIODevice::WriteOnly));
    QCOMPARE(recorder.write(bytes), qint64(bytes.size()));
    QVERIFY(recorder.flush());
    // Its time is long past: only the writer keeps it from being finished.
    QVERIFY(TestAudio::settleFile(path));
    if (writerCheckOfPath(path, fileStateOfPath(path)).writers.state != WriterCheck::WriterOpen)
        QSKIP("this file system does not tell who has a file open for writing");

    settleDown();
    QVERIFY2(taken.files.isEmpty(), "finished while open for writing");
    recorder.close();
    QVERIFY(QTest::qWaitFor([&taken] { return !taken.files.isEmpty(); }, 10000));
    QCOMPARE(taken.files, QStringList{"recording.wav"});
}

void TestFolderWatch::fileThatIsNoTrackIsRefused()
{
    FolderWatch watch(Quick);
    Taken taken;
    taken.attach(watch);
    watch.watchTree(m_root);
    const QString path = m_root + QStringLiteral("/A/letter.wav");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("Dear reader,\nthis is no audio.\n") > 0);
    }
    QVERIFY(TestAudio::settleFile(path));
    QVERIFY(QTest::qWaitFor([&taken] { return !taken.refused.isEmpty(); }, 10000));
    settleDown();
    QCOMPARE(taken.refused.size(), 1);
    QVERIFY2(taken.refused.first().startsWith(path + QStringLiteral(": it is ")), qPrintable(taken.refused.first()));
    QVERIFY(taken.files.isEmpty());
}

void TestFolderWatch::removedFolderIsForgotten()
{
    FolderWatch watch(Quick);
    Taken taken;
    taken.attach(watch);
    watch.watchTree(m_root);
    QCOMPARE(watch.watchedCount(), 2);
    QVERIFY(QDir(m_root + QStringLiteral("/A")).removeRecursively());
    QVERIFY(QTest::qWaitFor([&watch] { return watch.watchedCount() == 1; }, 10000));
    // Made again, it is a new folder: what it holds has arrived.
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/A")));
    QVERIFY(QTest::qWaitFor([&watch] { return watch.watchedCount() == 2; }, 10000));
    QVERIFY(tone(m_root + QStringLiteral("/A/old.wav")));
    QVERIFY(QTest::qWaitFor([&taken] { return !taken.files.isEmpty(); }, 10000));
    QCOMPARE(taken.files, QStringList{"A/old.wav"});
}

void TestFolderWatch::limitOnWatchesLeavesTheRestWatched()
{
    QVERIFY(TestFolders::makeTree(m_root, {"B/B1/", "C/"}));
    FolderWatch watch(Quick, std::make_unique<LimitedEvents>(2));
    Taken taken;
    taken.attach(watch);
    watch.watchTree(m_root);
    // Breadth first: music and A are watched; B, C and B/B1 are not.
    QCOMPARE(watch.watchedCount(), 2);
    QStringList folders;
    for (const FolderWatch::Unwatched &folder : std::exchange(taken.unwatched, {})) {
        folders << QDir(m_root).relativeFilePath(folder.folder);
        QVERIFY(folder.limitReached);
        QCOMPARE(folder.reason, QStringLiteral("the limit"));
    }
    folders.sort();
    QCOMPARE(folders, (QStringList{"B", "B/B1", "C"}));

    // The folders watched still are; a folder made at the limit is named too.
    QVERIFY(tone(m_root + QStringLiteral("/C/c.wav")));
    QVERIFY(tone(m_root + QStringLiteral("/A/a.wav")));
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/A/new")));
    QVERIFY(QTest::qWaitFor([&taken] { return !taken.files.isEmpty() && !taken.unwatched.isEmpty(); }, 10000));
    settleDown();
    QCOMPARE(taken.files, QStringList{"A/a.wav"});
    QCOMPARE(taken.unwatched.size(), 1);
    QCOMPARE(taken.unwatched.first().folder, m_root + QStringLiteral("/A/new"));
}

void TestFolderWatch::finishedFileIsGatheredAsARunGathersIt()
{
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/A/B")));
    QVERIFY(tone(m_root + QStringLiteral("/A/B/deep.wav")));
    GatherOptions options;
    const TrackGathering run = gatherTracks({m_root}, options);
    QCOMPARE(int(run.tracks.size()), 2);
    for (const GatheredTrack &gathered : run.tracks) {
        const GatheredTrack watched = gatherFolderFile(m_root, gathered.recordName);
        QCOMPARE(watched.track->inputPath(), gathered.track->inputPath());
        QCOMPARE(watched.track->TreeFolder(), gathered.track->TreeFolder());
        QCOMPARE(watched.treeFolder, gathered.treeFolder);
        QCOMPARE(watched.relativeFolder, gathered.relativeFolder);
        QCOMPARE(watched.recordName, gathered.recordName);
        QCOMPARE(watched.fromFolder, gathered.fromFolder);
    }
}

QTEST_GUILESS_MAIN(TestFolderWatch)
#include "tst_folderwatch.moc"
