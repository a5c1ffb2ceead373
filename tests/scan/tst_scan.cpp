/*
 * Tests the folder scan TFindFiles, the sorted collection walk, the threaded scan wrapper and the
 * splitting of gathered inputs into shares. Most scan tests plug in ReversedLister, which gives
 * each folder's names in reverse order, so the order of folders entered and files found can be
 * written down in advance. Recorder replaces the scan's three callbacks and logs "before", each
 * folder entered (relative to the test's temporary folder, with a trailing "/"), and "after". Each
 * test builds its tree in a fresh QTemporaryDir with makeTree and compares the scan's results with
 * expected relative paths.
 */
#include "TestAudio.h"
#include "TestFolders.h"

#include "scan/CollectionWalk.h"
#include "scan/FindFilesThread.h"
#include "scan/FolderLister.h"
#include "scan/TFindFiles.h"
#include "scan/TrackGathering.h"
#include "tracks/BatchFile.h"
#include "tracks/TrackList.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using TestFolders::makeTree;
using TestFolders::relative;

namespace {

// Gives each folder's entries in the reverse of their name order. The file
// system's own order is whatever it is; this one is known in advance, and a
// scan that sorted names itself would show it.
class ReversedLister : public FolderLister
{
public:
    // Entries from the file system are appended after whatever the vector already held, and only
    // that appended part is re-sorted, so earlier entries keep their place. The file system
    // lister's result is returned unchanged, even when it failed.
    bool list(const QString &folder, std::vector<FolderEntry> &entries) override
    {
        // Marks where this folder's entries begin, because the caller may pass a vector that
        // already holds entries.
        const size_t first = entries.size();
        const bool ok = FileSystemLister::instance().list(folder, entries);
        // Descending by name, so a listing of a.wav, b.wav, C comes back as b.wav, a.wav, C,
        // because uppercase letters sort below lowercase ones.
        std::sort(entries.begin() + first, entries.end(),
                  [](const FolderEntry &a, const FolderEntry &b) { return a.name > b.name; });
        return ok;
    }
    // Passed straight through, so the scan's check for folders already visited sees the real
    // folder identities.
    bool identify(const QString &folder, FolderId &id) override
    {
        return FileSystemLister::instance().identify(folder, id);
    }
};

// Every notification of a run, in order: "before", each folder entered, "after".
struct Recorder
{
    QStringList events;
    QList<int> foundCounts; // the found-file count at each folder entered

    // Overwrites any callbacks already set on the scan. The lambdas capture this, so the Recorder
    // must outlive every run of the scan. The root is captured by value, so "<root>/S/B/" is
    // logged as "S/B/".
    void attach(TFindFiles &scan, const QString &root)
    {
        scan.BeforeExecute = [this](TFindFiles &) { events << QStringLiteral("before"); };
        // The abort flag passed as the third argument is ignored here; stopWhenEnteringFolder
        // wraps this callback to use it.
        scan.OnNewPath = [this, root](TFindFiles &sender, const QString &path, std::atomic<bool> &) {
            events << relative(root, {path}).constFirst();
            // Read as the folder is entered, before any of that folder's own files are added.
            foundCounts << sender.FoundCount();
        };
        scan.AfterExecute = [this](TFindFiles &) { events << QStringLiteral("after"); };
    }
};

} // namespace

class TestScan : public QObject
{
    Q_OBJECT

private slots:
    void scan_data();
    void scan();
    void fileSystemOrderIsKept();
    void foundCountAtEachFolder();
    void filesClearedStopFlagKept();
    void stopWhenEnteringFolder();
    void stopFromAnotherThreadMidFolder();
    void unreadableFolderSkipped();
    void nameNotUtf8Skipped();
    void masks_data();
    void masks();
    void collection_data();
    void collection();
    void sharesOfAGathering_data();
    void sharesOfAGathering();

    void threadDeliversInOrder();
    void threadStopsDuringSlowFolder();
    void threadCarriesFailureBack();
};

// Each row's tree strings go to makeTree under the temporary folder. The expected folders and
// files are relative to it and reflect ReversedLister's order: within a folder, names come highest
// first.
void TestScan::scan_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("directory"); // below the test's folder; "" for none
    QTest::addColumn<bool>("recurse");
    QTest::addColumn<QStringList>("filter");
    QTest::addColumn<QStringList>("folders"); // entered, in order
    QTest::addColumn<QStringList>("files");   // found, in order

    // The masks are uppercase while most names are lowercase; the rows show that matching ignores
    // case.
    const QStringList wavAif{"*.WAV", "*.AIF"};

    // S lists s.wav, B, A in that order, so s.wav is found and B, then A, are queued. B has no
    // file and queues B1; A gives a.wav and queues A1. Only then come B1 and A1, so each level is
    // finished before the next one starts.
    QTest::newRow("breadth-first, level by level")
        << QStringList{"S/A/A1/", "S/B/B1/", "S/A/a.wav", "S/A/A1/a1.wav", "S/B/B1/b1.wav", "S/s.wav"} << "S" << true
        << wavAif << QStringList{"S/", "S/B/", "S/A/", "S/B/B1/", "S/A/A1/"}
        << QStringList{"S/s.wav", "S/A/a.wav", "S/B/B1/b1.wav", "S/A/A1/a1.wav"};
    // Files are grouped by mask, in mask order, and by listing order within each mask: the WAV
    // mask gives y.wav, x.wav, then the AIF mask gives a.aif.
    QTest::newRow("two WAVs then an AIF") << QStringList{"S/a.aif", "S/x.wav", "S/y.wav"} << "S" << false << wavAif
                                          << QStringList{"S/"} << QStringList{"S/y.wav", "S/x.wav", "S/a.aif"};
    // With the AIF mask first, a.aif comes before x.wav even though the listing puts x.wav first.
    QTest::newRow("masks in list order") << QStringList{"S/a.aif", "S/x.wav"} << "S" << false
                                         << QStringList{"*.AIF", "*.WAV"} << QStringList{"S/"}
                                         << QStringList{"S/a.aif", "S/x.wav"};
    // A name that matches two masks is found once for each mask.
    QTest::newRow("name matched by two masks listed twice")
        << QStringList{"S/x.wav"} << "S" << false << QStringList{"*.WAV", "x.*"} << QStringList{"S/"}
        << QStringList{"S/x.wav", "S/x.wav"};
    QTest::newRow("non-recursive stays in the folder")
        << QStringList{"S/A/a.wav", "S/s.wav"} << "S" << false << wavAif << QStringList{"S/"} << QStringList{"S/s.wav"};
    QTest::newRow("hidden files and folders")
        << QStringList{"S/.h.wav", "S/.hidden/in.wav", "S/.hidden/.deep/d.aif"} << "S" << true << wavAif
        << QStringList{"S/", "S/.hidden/", "S/.hidden/.deep/"}
        << QStringList{"S/.h.wav", "S/.hidden/in.wav", "S/.hidden/.deep/d.aif"};
    QTest::newRow("folder named take.wav")
        << QStringList{"S/take.wav/in.wav", "S/z.wav"} << "S" << true << wavAif << QStringList{"S/", "S/take.wav/"}
        << QStringList{"S/z.wav", "S/take.wav/in.wav"};
    // The descending listing puts song.wav, then Song.Wav, then SONG.WAV, because lowercase code
    // points are higher. song.wave, song.wav.bak, x.aiff, wav and song_wav match neither mask.
    QTest::newRow("mixed-case names") << QStringList{"S/song.wav", "S/SONG.WAV",  "S/Song.Wav",
                                                     "S/x.Aif",    "S/song.wave", "S/song.wav.bak",
                                                     "S/x.aiff",   "S/wav",       "S/song_wav"}
                                      << "S" << false << wavAif << QStringList{"S/"}
                                      << QStringList{"S/song.wav", "S/Song.Wav", "S/SONG.WAV", "S/x.Aif"};
    // With no masks, no file is found, but the recursion still enters every folder.
    QTest::newRow("empty mask list with Recurse")
        << QStringList{"S/A/a.wav", "S/B/", "S/s.wav"} << "S" << true << QStringList{}
        << QStringList{"S/", "S/B/", "S/A/"} << QStringList{};
    // A null directory enters no folder at all; only the before and after notifications happen.
    QTest::newRow("empty start folder") << QStringList{"S/s.wav"} << "" << true << wavAif << QStringList{}
                                        << QStringList{};
    // The trailing separator is not doubled: the folder is reported as "S/", the same as without
    // it.
    QTest::newRow("start folder ending in a separator")
        << QStringList{"S/s.wav"} << "S/" << true << wavAif << QStringList{"S/"} << QStringList{"S/s.wav"};
    // A folder that does not exist is still entered and reported, but its listing gives nothing.
    QTest::newRow("missing start folder entered, gives nothing")
        << QStringList{"S/s.wav"} << "gone" << true << wavAif << QStringList{"gone/"} << QStringList{};
    // A start path that is a file is entered as if it were a folder, with "/" added, and gives
    // nothing.
    QTest::newRow("start folder that is a file")
        << QStringList{"S/s.wav"} << "S/s.wav" << true << wavAif << QStringList{"S/s.wav/"} << QStringList{};
    // "*.*" also matches "a", which has no dot. The folder D is not listed among the files.
    QTest::newRow("initial mask *.* finds every file")
        << QStringList{"S/a", "S/b.txt", "S/c.wav", "S/D/"} << "S" << false << QStringList{"*.*"} << QStringList{"S/"}
        << QStringList{"S/c.wav", "S/b.txt", "S/a"};
    // A lists self, up and a.wav. Both links lead to folders already entered, so neither is
    // entered again.
    QTest::newRow("link loop ends") << QStringList{"S/A/up -> S", "S/A/a.wav", "S/A/self -> S/A"} << "S" << true
                                    << wavAif << QStringList{"S/", "S/A/"} << QStringList{"S/A/a.wav"};
    // Each folder is entered once, even though each one can also be reached through the other's
    // link.
    QTest::newRow("two folders linking each other")
        << QStringList{"S/A/toB -> S/B", "S/B/toA -> S/A", "S/A/a.wav", "S/B/b.wav"} << "S" << true << wavAif
        << QStringList{"S/", "S/B/", "S/A/"} << QStringList{"S/B/b.wav", "S/A/a.wav"};
    // Reached first through the link (names come in reverse order), so the
    // real folder is not searched again.
    QTest::newRow("link to a folder followed, folder searched once")
        << QStringList{"S/A/a.wav", "S/L -> S/A", "T/t.wav", "S/M -> T"} << "S" << true << wavAif
        << QStringList{"S/", "S/M/", "S/L/"} << QStringList{"S/M/t.wav", "S/L/a.wav"};
    // The link to a file is found under its own name, S/l.wav. The dangling link is not found.
    QTest::newRow("links to files listed, dangling links not")
        << QStringList{"T/real.txt", "S/l.wav -> T/real.txt", "S/d.wav -> !missing.wav"} << "S" << false << wavAif
        << QStringList{"S/"} << QStringList{"S/l.wav"};
    // When the start folder is itself a link, it is reported under the link's name, and so are its
    // files.
    QTest::newRow("start folder through a link")
        << QStringList{"T/t.wav", "S -> T"} << "S" << true << wavAif << QStringList{"S/"} << QStringList{"S/t.wav"};
}

// Runs one scan_data row with ReversedLister and a Recorder. It checks the full notification
// sequence, the found files in order, a FoundCount equal to their number, and that a run that was
// not stopped does not report Stopped.
void TestScan::scan()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, directory);
    QFETCH(bool, recurse);
    QFETCH(QStringList, filter);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, files);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(makeTree(dir.path(), tree));

    ReversedLister lister;
    TFindFiles scan;
    scan.setLister(&lister);
    // An empty column gives a null QString rather than the temporary folder itself, which is what
    // the "empty start folder" row tests.
    scan.setDirectory(directory.isEmpty() ? QString() : dir.path() + QLatin1Char('/') + directory);
    scan.setRecurse(recurse);
    // Filter() returns a reference, so the masks are assigned in place.
    scan.Filter() = filter;
    Recorder recorder;
    recorder.attach(scan, dir.path());

    scan.Execute();

    QCOMPARE(recorder.events, QStringList{"before"} + folders + QStringList{"after"});
    QCOMPARE(relative(dir.path(), scan.Files()), files);
    QCOMPARE(scan.FoundCount(), int(files.size()));
    QVERIFY(!scan.Stopped());
}

// No lister is set here, so the scan lists folders itself. The expected list is built by the rule
// the scan rows show: for each mask in turn, the matching names in the order the file system gives
// them.
void TestScan::fileSystemOrderIsKept()
{
    // With the file system's own lister: the same files, in the order it lists them.
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/b.wav", "S/a.wav", "S/c.WAV", "S/z.aif", "S/y.AIF", "S/n.txt"}));
    const QDir folder(dir.path() + "/S");
    // Unsorted keeps the operating system's order. Files excludes folders, and Hidden and System
    // make sure no file the scan might see is missing from the list.
    const QStringList listed = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    QStringList expected;
    for (const char *suffix : {".wav", ".aif"}) {
        for (const QString &name : listed) {
            // The case-insensitive suffix test mirrors the masks, so c.WAV and y.AIF are expected
            // and n.txt is not.
            if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
                expected << "S/" + name;
        }
    }
    TFindFiles scan;
    scan.setDirectory(dir.path() + "/S");
    scan.Filter() = QStringList{"*.WAV", "*.AIF"};
    scan.Execute();
    QCOMPARE(relative(dir.path(), scan.Files()), expected);
}

// The tree gives S one file, B one file and A two files, so the scan visits S, B, A in that order.
void TestScan::foundCountAtEachFolder()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/A/a1.wav", "S/A/a2.wav", "S/B/b.aif", "S/s.wav"}));
    ReversedLister lister;
    TFindFiles scan;
    scan.setLister(&lister);
    scan.setDirectory(dir.path() + "/S");
    scan.setRecurse(true);
    scan.Filter() = QStringList{"*.WAV", "*.AIF"};
    Recorder recorder;
    recorder.attach(scan, dir.path());
    scan.Execute();
    // S, then B, then A: the count is what was found before each was entered.
    QCOMPARE(recorder.foundCounts, QList<int>({0, 1, 2}));
    // Worked through: 0 at S, 1 after s.wav at B, 2 after b.aif at A, and 4 after a2.wav and
    // a1.wav.
    QCOMPARE(scan.FoundCount(), 4);
}

// Runs the same scan object three times, to show that each run starts with an empty file list but
// that a pending stop request is not cleared.
void TestScan::filesClearedStopFlagKept()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/A/a.wav", "S/s.wav"}));
    ReversedLister lister;
    TFindFiles scan;
    scan.setLister(&lister);
    scan.setDirectory(dir.path() + "/S");
    scan.setRecurse(true);
    scan.Filter() = QStringList{"*.WAV"};
    scan.Execute();
    QCOMPARE(scan.FoundCount(), 2);
    // If the second run added to the first run's files, there would be four of them here instead
    // of two.
    scan.Execute();
    QCOMPARE(relative(dir.path(), scan.Files()), QStringList({"S/s.wav", "S/A/a.wav"}));

    // A stop flag left set stops the next run too: the start folder is entered,
    // gives no file, and the walk ends after it.
    scan.Stop();
    // Attached only now, so the two earlier runs leave no events behind.
    Recorder recorder;
    recorder.attach(scan, dir.path());
    scan.Execute();
    QCOMPARE(recorder.events, QStringList({"before", "S/", "after"}));
    QVERIFY(scan.Files().isEmpty());
    QCOMPARE(scan.FoundCount(), 0);
    QVERIFY(scan.Stopped());
}

// S lists s.wav, B, A, so B is the second folder entered.
void TestScan::stopWhenEnteringFolder()
{
    // The listener sets Abort as the second folder is entered: that folder
    // gives nothing, no later folder is entered, the end is still notified.
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/B/b.wav", "S/A/a.wav", "S/A/A1/x.wav", "S/s.wav"}));
    ReversedLister lister;
    TFindFiles scan;
    scan.setLister(&lister);
    scan.setDirectory(dir.path() + "/S");
    scan.setRecurse(true);
    scan.Filter() = QStringList{"*.WAV"};
    Recorder recorder;
    recorder.attach(scan, dir.path());
    // The Recorder's callback is copied and called first, so the events are still logged before
    // the abort flag is set.
    const auto record = scan.OnNewPath;
    scan.OnNewPath = [&](TFindFiles &sender, const QString &path, std::atomic<bool> &abort) {
        record(sender, path, abort);
        // Folders are reported with a trailing "/", which is why the test looks for "/B/".
        if (path.endsWith("/B/"))
            abort = true;
    };
    scan.Execute();
    QCOMPARE(recorder.events, QStringList({"before", "S/", "S/B/", "after"}));
    QCOMPARE(relative(dir.path(), scan.Files()), QStringList{"S/s.wav"});
}

namespace {

// Holds the scan's thread after its n-th file until the test lets it go.
class PausingScan : public TFindFiles
{
public:
    // The pause happens only once: m_found is never reset, so it equals m_pauseAfter only at that
    // one file.
    explicit PausingScan(int pauseAfter) : m_pauseAfter(pauseAfter) {}
    // Both semaphores start at zero. The scan's thread releases paused to tell the test it has
    // stopped, then blocks on resume until the test releases it.
    QSemaphore paused, resume;

protected:
    // Called on the scan's thread for each file found; this override only counts files and pauses.
    void fileFound(const QString &) override
    {
        if (++m_found == m_pauseAfter) {
            paused.release();
            resume.acquire();
        }
    }

private:
    int m_pauseAfter;
    int m_found = 0;
};

} // namespace

void TestScan::stopFromAnotherThreadMidFolder()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/a.wav", "S/b.wav", "S/c.wav", "S/d.aif", "S/e.aif", "S/A/x.wav"}));
    ReversedLister lister;
    PausingScan scan(2);
    scan.setLister(&lister);
    scan.setDirectory(dir.path() + "/S");
    scan.setRecurse(true);
    scan.Filter() = QStringList{"*.WAV", "*.AIF"};
    Recorder recorder;
    recorder.attach(scan, dir.path());

    // The scan object is shared with the worker thread. Until wait returns, the test touches it
    // only through Stop and the semaphores.
    QThread *worker = QThread::create([&] { scan.Execute(); });
    worker->start();
    // A 30-second limit, so a scan that never pauses makes the test fail instead of hanging.
    QVERIFY(scan.paused.tryAcquire(1, 30000));
    scan.Stop(); // from this thread, while the scan's thread is between two files of S
    scan.resume.release();
    // Files is read only after the worker has finished, so the read does not race with the scan.
    QVERIFY(worker->wait(QDeadlineTimer(30000)));
    delete worker;

    QCOMPARE(relative(dir.path(), scan.Files()), QStringList({"S/c.wav", "S/b.wav"}));
    QCOMPARE(recorder.events, QStringList({"before", "S/", "after"}));
}

void TestScan::unreadableFolderSkipped()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/A/a.wav", "S/A/A1/x.wav", "S/B/b.wav", "S/s.wav"}));
    const QString locked = dir.path() + "/S/A";
    // An empty permission set: no read, write or execute access to A.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));

    QStringList files, events;
    {
        // When ok() is false, the permissions are put back before skipping, so the temporary
        // folder can still be removed.
        TestFolders::ObeyPermissions obey;
        if (!obey.ok()) {
            QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("running as root and cannot drop the capabilities that pass permission checks");
        }
        ReversedLister lister;
        TFindFiles scan;
        scan.setLister(&lister);
        scan.setDirectory(dir.path() + "/S");
        scan.setRecurse(true);
        scan.Filter() = QStringList{"*.WAV"};
        Recorder recorder;
        recorder.attach(scan, dir.path());
        // S lists s.wav, B, A. A is entered but its listing fails, so A1 beneath it is never
        // queued.
        scan.Execute();
        // Results are copied out so that the scan ends inside the block, before the permissions
        // are restored.
        files = scan.Files();
        events = recorder.events;
    }
    // Without read and execute access, QTemporaryDir could not delete A and its contents.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    // A is entered and counted, but gives no file and no subfolder; the walk goes on.
    QCOMPARE(events, QStringList({"before", "S/", "S/B/", "S/A/", "after"}));
    QCOMPARE(relative(dir.path(), files), QStringList({"S/s.wav", "S/B/b.wav"}));
}

// "Caf\xE9.wav" (a Latin-1 name) would reach a QString as "Caf\uFFFD.wav", the
// name of another file beside it: the scan leaves the first out, and finds the
// second once.
void TestScan::nameNotUtf8Skipped()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/ok.wav", "S/Caf\uFFFD.wav"}));
    // Creates a file whose name is given as raw bytes rather than as a QString. The test treats an
    // empty path as a failure to create it.
    const TestFolders::RawNamedFile latin1(dir.path() + "/S", "Caf\xE9.wav", "RIFF");
    QVERIFY(!latin1.path().isEmpty());

    ReversedLister lister;
    TFindFiles scan;
    scan.setLister(&lister);
    scan.setDirectory(dir.path() + "/S");
    scan.Filter() = QStringList{"*.WAV"};
    scan.Execute();
    // ok.wav comes first because 'o' sorts above 'C' in the reversed listing. The
    // replacement-character file appears exactly once.
    QCOMPARE(relative(dir.path(), scan.Files()), QStringList({"S/ok.wav", "S/Caf\uFFFD.wav"}));
}

// A music folder as people keep it: the audio below it, recursively, in one
// sorted order; pictures, notes, playlists, MP3s and hidden entries passed
// over without a word; links followed, each folder once.
void TestScan::collection_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("files"); // below S, in the collection's order

    // The audio is kept with any letter case of its extension, and the picture, notes, playlist,
    // MP3 and extensionless file are dropped. Paths are relative to S and sorted.
    QTest::newRow("album folders") << QStringList{"S/B/2 b.aif",   "S/B/1 a.wav",  "S/A/x.flac",  "S/A/cover.jpg",
                                                  "S/A/notes.txt", "S/A/list.m3u", "S/A/old.mp3", "S/top.WAV",
                                                  "S/A/noext",     "S/A/y.AIFF"}
                                   << QStringList{"A/x.flac", "A/y.AIFF", "B/1 a.wav", "B/2 b.aif", "top.WAV"};
    QTest::newRow("hidden files and folders left out")
        << QStringList{"S/.h.wav", "S/.hidden/in.wav", "S/A/.deep/d.aif", "S/A/a.wav"} << QStringList{"A/a.wav"};
    // Compared whole, "a b/x.wav" would sort first because a space sorts below '/'. Compared part
    // by part, "a" comes before both "a b" and "a.wav", because it is a prefix of each.
    QTest::newRow("folder before a longer name, part by part")
        << QStringList{"S/a b/x.wav", "S/a/x.wav", "S/a/b/x.wav", "S/a.wav"}
        << QStringList{"a/b/x.wav", "a/x.wav", "a b/x.wav", "a.wav"};
    QTest::newRow("link loop ends") << QStringList{"S/A/up -> S", "S/A/a.wav", "S/A/self -> S/A"}
                                    << QStringList{"A/a.wav"};
    // S/A, L and M all lead to the same folder; its file is listed once, under the real name A.
    QTest::newRow("folder reached twice listed once")
        << QStringList{"S/A/a.wav", "S/L -> S/A", "S/M -> S/A"} << QStringList{"A/a.wav"};
    // A folder outside S is still walked when a link inside S leads to it, and its file is listed
    // under the link's name.
    QTest::newRow("folder outside through a link")
        << QStringList{"T/t.wav", "S/M -> T", "S/s.wav"} << QStringList{"M/t.wav", "s.wav"};
}

// audioFiles returns paths relative to the folder it is given, with "/" separators, since they are
// compared directly with the column.
void TestScan::collection()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, files);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(makeTree(dir.path(), tree));
    QCOMPARE(CollectionWalk::audioFiles(dir.path() + QStringLiteral("/S")), files);
}

// Each row is passed straight to TFindFiles::matchesMask. Matching ignores case, '?' stands for
// exactly one character, brackets are plain characters, and an empty mask matches nothing.
void TestScan::masks_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");

    QTest::newRow("extension, other case") << "*.WAV"
                                           << "take.wav" << true;
    QTest::newRow("longer extension") << "*.AIF"
                                      << "take.aiff" << false;
    QTest::newRow("extension only") << "*.WAV"
                                    << ".wav" << true;
    QTest::newRow("no dot") << "*.WAV"
                            << "takewav" << false;
    QTest::newRow("two dots") << "*.WAV"
                              << "a.b.wav" << true;
    QTest::newRow("question mark, one character") << "take?.wav"
                                                  << "take1.WAV" << true;
    QTest::newRow("question mark, not two") << "take?.wav"
                                            << "take12.wav" << false;
    QTest::newRow("question mark, not none") << "take?.wav"
                                             << "take.wav" << false;
    QTest::newRow("bracket is a plain character") << "[a].wav"
                                                  << "[A].WAV" << true;
    QTest::newRow("bracket is not a set") << "[a].wav"
                                          << "a.wav" << false;
    // The first star takes "x" and the 'a' matches; the second star must then take "xxa" before
    // the final 'b' can match.
    QTest::newRow("backtracking star") << "*a*b"
                                       << "xaxxab" << true;
    QTest::newRow("star before a missing tail") << "*a*b"
                                                << "xaxxa" << false;
    QTest::newRow("non-ASCII letters fold") << "*.WÄV"
                                            << "x.wäv" << true;
    // Unlike a plain wildcard match, "*.*" matches a name that has no dot.
    QTest::newRow("*.* matches a name without a dot") << "*.*"
                                                      << "README" << true;
    QTest::newRow("empty mask matches nothing") << ""
                                                << "a.wav" << false;
}

void TestScan::masks()
{
    QFETCH(QString, mask);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(TFindFiles::matchesMask(mask, name), matches);
}

// ---------------------------------------------------------------- on a thread

void TestScan::threadDeliversInOrder()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/A/a1.wav", "S/A/a2.wav", "S/B/b.aif", "S/s.wav"}));
    ReversedLister lister;
    TFindFiles scan;
    scan.setLister(&lister);
    scan.setDirectory(dir.path() + "/S");
    scan.setRecurse(true);
    scan.Filter() = QStringList{"*.WAV", "*.AIF"};

    FindFilesThread thread(&scan);
    QStringList events;
    const QThread *self = QThread::currentThread();
    // Each handler ANDs this flag, so it stays true only if every signal was handled on the test's
    // own thread.
    bool onCaller = true;
    connect(&thread, &FindFilesThread::beforeExecute, this, [&] {
        events << "before";
        onCaller &= QThread::currentThread() == self;
    });
    connect(&thread, &FindFilesThread::newPath, this, [&](const QString &path, int found) {
        events << relative(dir.path(), {path}).constFirst() + QStringLiteral(" %1").arg(found);
        onCaller &= QThread::currentThread() == self;
    });
    connect(&thread, &FindFilesThread::afterExecute, this, [&] {
        events << "after";
        onCaller &= QThread::currentThread() == self;
    });
    thread.Execute();

    QVERIFY(onCaller);
    QCOMPARE(events, QStringList({"before", "S/ 0", "S/B/ 1", "S/A/ 2", "after"}));
    // Within A, a2.wav comes before a1.wav because of the reversed listing; both match the WAV
    // mask.
    QCOMPARE(relative(dir.path(), scan.Files()), QStringList({"S/s.wav", "S/B/b.aif", "S/A/a2.wav", "S/A/a1.wav"}));
    QVERIFY(thread.isFinished());
}

namespace {

// A folder that takes as long to read as a dead network share: listing it
// waits until the scan is stopped.
class SlowFolderLister : public ReversedLister
{
public:
    // The scan pointer is not owned; the scan must outlive every call to list.
    SlowFolderLister(QString slowFolder, TFindFiles *scan) : m_slow(std::move(slowFolder)), m_scan(scan) {}

    // For the slow folder, list yields in a loop until the scan is stopped or 30 seconds pass,
    // then lists as usual. The comparison is an exact string match, so the folder must be given
    // with its trailing "/".
    bool list(const QString &folder, std::vector<FolderEntry> &entries) override
    {
        if (folder == m_slow) {
            QDeadlineTimer deadline(30000);
            while (!m_scan->Stopped() && !deadline.hasExpired())
                QThread::yieldCurrentThread();
            waitedForStop = m_scan->Stopped();
        }
        return ReversedLister::list(folder, entries);
    }

    // Written on the scan's thread and read on the test's thread, so it is atomic.
    std::atomic<bool> waitedForStop{false};

private:
    QString m_slow;
    TFindFiles *m_scan;
};

class ThrowingLister : public ReversedLister
{
public:
    // Every listing throws; identify is still inherited from ReversedLister.
    bool list(const QString &, std::vector<FolderEntry> &) override { throw std::runtime_error("disk on fire"); }
};

} // namespace

// The newPath notification for B arrives while the scan's thread waits inside list for B. This
// shows that notifications are handled on this thread while the scan is still running.
void TestScan::threadStopsDuringSlowFolder()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/B/b.wav", "S/A/a.wav", "S/A/A1/", "S/s.wav"}));
    TFindFiles scan;
    SlowFolderLister lister(dir.path() + "/S/B/", &scan);
    scan.setLister(&lister);
    scan.setDirectory(dir.path() + "/S");
    scan.setRecurse(true);
    scan.Filter() = QStringList{"*.WAV"};

    FindFilesThread thread(&scan);
    QStringList entered;
    int afterCount = 0;
    connect(&thread, &FindFilesThread::newPath, this, [&](const QString &path, int) {
        entered << relative(dir.path(), {path}).constFirst();
        // The window's "Stop": this thread is free while the scan's thread waits on B.
        if (path.endsWith("/B/"))
            scan.Stop();
    });
    connect(&thread, &FindFilesThread::afterExecute, this, [&] { ++afterCount; });
    thread.Execute();

    QVERIFY(lister.waitedForStop);
    // B still gives what it holds (the check comes before each file, so none),
    // and A is never entered.
    QCOMPARE(entered, QStringList({"S/", "S/B/"}));
    QCOMPARE(relative(dir.path(), scan.Files()), QStringList{"S/s.wav"});
    // Stopping still lets the end of the scan be announced, exactly once.
    QCOMPARE(afterCount, 1);
}

// The exception is thrown on the scan's thread, and Execute rethrows it on the caller's thread.
void TestScan::threadCarriesFailureBack()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/s.wav"}));
    ThrowingLister lister;
    TFindFiles scan;
    scan.setLister(&lister);
    scan.setDirectory(dir.path() + "/S");
    FindFilesThread thread(&scan);
    QStringList events;
    connect(&thread, &FindFilesThread::newPath, this, [&](const QString &, int) { events << "path"; });
    connect(&thread, &FindFilesThread::afterExecute, this, [&] { events << "after"; });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, thread.Execute());
    // The folder was announced before the failure; the end of a failed scan is not.
    QCOMPARE(events, QStringList{"path"});
    // The worker thread has ended even though the scan failed.
    QVERIFY(thread.isFinished());
}

void TestScan::sharesOfAGathering_data()
{
    QTest::addColumn<int>("count");
    // 2, 3 and 5 shares, each of which splits the same inputs differently.
    for (int count : {2, 3, 5})
        QTest::addRow("%d shares", count) << count;
}

// The inputs of a shared run, found in two folders, a file argument and a
// batch file: each in exactly one share whatever the arguments' order, and
// the shares balanced by the sizes the walk read.
void TestScan::sharesOfAGathering()
{
    QFETCH(int, count);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The keys are every input the shares together must cover; the values are used to weigh each
    // share.
    QHash<QString, qint64> sizeOf; // every input's path, and its size (-1: missing)
    // Creates the parent folders, writes size bytes of 'x' and records the size. Any failure
    // returns false and records nothing.
    const auto write = [&dir, &sizeOf](const QString &relative, qint64 size) {
        const QString path = dir.filePath(relative);
        QFile file(path);
        if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly) ||
            file.write(QByteArray(size, 'x')) != size)
            return false;
        sizeOf.insert(path, size);
        return true;
    };
    // A large album and a small one, which a split by count would not balance.
    for (int track = 1; track <= 4; ++track)
        QVERIFY(write(QStringLiteral("Music/A/%1.wav").arg(track), 40000 + track));
    for (int track = 1; track <= 12; ++track)
        QVERIFY(write(QStringLiteral("Music/B/%1.flac").arg(track, 2, 10, QLatin1Char('0')), 1000 + track));
    QVERIFY(write(QStringLiteral("Other/o1.wav"), 25000));
    QVERIFY(write(QStringLiteral("Other/o2.aiff"), 7000));
    QVERIFY(write(QStringLiteral("Loose/b1.wav"), 30000));
    // A link to a file counts as the file it leads to; a picture is passed over.
    QVERIFY(makeTree(dir.path(), {"Music/L.wav -> Other/o1.wav", "Music/cover.jpg"}));
    // The link is recorded at its own path, with the size of the file it leads to.
    sizeOf.insert(dir.filePath(QStringLiteral("Music/L.wav")), 25000);
    const QString loose = dir.filePath(QStringLiteral("loose.wav"));
    QVERIFY(TestAudio::writeTone(loose, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.5, 440.0));
    // A real audio file is written by TestAudio, so its size is read back from disk.
    sizeOf.insert(loose, QFileInfo(loose).size());
    // A batch file's tracks: one there, one whose size cannot be known.
    TrackList holding(TrackList::Order::Sorted, TrackList::Selection::Multiple);
    for (const char *name : {"Loose/b1.wav", "Loose/gone.wav"})
        holding.add(MakeTrackFromFile(dir.filePath(QLatin1String(name))));
    sizeOf.insert(dir.filePath(QStringLiteral("Loose/gone.wav")), -1);
    const QString batch = dir.filePath(QStringLiteral("list.mkb"));
    BatchFile::SaveBatchFile(batch, holding);

    // Two folders, one file and one batch file, in that order.
    const QStringList arguments{dir.filePath(QStringLiteral("Music")), dir.filePath(QStringLiteral("Other")), loose,
                                batch};
    // The shares are gathered a second time from the reversed list, to show that membership does
    // not depend on argument order.
    QStringList reversed = arguments;
    std::reverse(reversed.begin(), reversed.end());

    // The unknown size weighs the average known one.
    qint64 known = 0;
    // The missing input's -1 counts as zero here.
    for (const qint64 size : std::as_const(sizeOf))
        known += std::max<qint64>(size, 0);
    // Dividing by one fewer than the number of entries leaves out the single missing input, giving
    // the average known size.
    const qint64 unknown = known / (sizeOf.size() - 1);
    // The ideal share: every known byte plus the weight given to the missing input, divided by the
    // number of shares.
    const double even = double(known + unknown) / count;
    QStringList taken;
    QStringList passedOver;
    for (int k = 1; k <= count; ++k) {
        GatherOptions options;
        options.shard = CollectionShard{k, count};
        const TrackGathering share = gatherTracks(arguments, options);
        // No argument is refused, not even the batch file with a missing track.
        QVERIFY(share.refused.isEmpty());
        QStringList inputs;
        qint64 bytes = 0;
        for (const GatheredTrack &gathered : share.tracks) {
            // Converted to "/" so the path matches sizeOf's keys, which come from filePath.
            inputs << QDir::fromNativeSeparators(gathered.track->inputPath());
            // The missing input weighs the average known size, as in the total above.
            bytes += sizeOf.value(inputs.constLast()) < 0 ? unknown : sizeOf.value(inputs.constLast());
        }
        // The allowed gap, 40004 bytes, is the size of the largest input, A/4.wav, so a share may
        // be off by at most one largest file.
        QVERIFY2(std::abs(double(bytes) - even) <= 40004.0,
                 qPrintable(QStringLiteral("share %1 holds %2 bytes: %3").arg(k).arg(bytes).arg(inputs.join(", "))));
        QStringList again;
        for (const GatheredTrack &gathered : gatherTracks(reversed, options).tracks)
            again << QDir::fromNativeSeparators(gathered.track->inputPath());
        // Both lists are sorted, so only membership is compared, not order.
        again.sort();
        taken += inputs;
        inputs.sort();
        QCOMPARE(again, inputs);
        // Collected across all shares: the picture must be reported, and by one share only.
        passedOver += share.passedOver;
    }
    taken.sort();
    QStringList all = sizeOf.keys();
    all.sort();
    // A duplicated input would make taken longer than all, and a missing one would make it
    // shorter, so each input is in exactly one share. This includes the missing gone.wav.
    QCOMPARE(taken, all);
    QCOMPARE(passedOver, QStringList{QDir::toNativeSeparators(dir.filePath(QStringLiteral("Music/cover.jpg")))});
}

// Runs the suite without a GUI application. The moc include is needed because TestScan declares
// Q_OBJECT in this file.
QTEST_GUILESS_MAIN(TestScan)
#include "tst_scan.moc"
