// The one form in which paths are compared as files (resolvedFilePath,
// sameFileKey): through linked folders, for files that do not exist yet, with
// ".." segments, and a file against a link to it; the same through
// ResolvedPaths, which resolves each folder once, and namesSameFile.

#include "TestFolders.h"
#include "encoder/FileState.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

class TestFileState : public QObject
{
    Q_OBJECT

private slots:
    void sameFile_data();
    void sameFile();
};

void TestFileState::sameFile_data()
{
    // Below the tree's root; a path that starts with "./" is given relative to
    // the current folder, which is the root then.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("resolved"); // what path resolves to
    QTest::addColumn<QString>("other");    // another name
    QTest::addColumn<bool>("samePath");    // other resolves to the same path
    QTest::addColumn<bool>("sameKey");     // other has the same key

    QTest::newRow("a file through a linked folder") << "music/link/song.mp3"
                                                    << "music/album/song.mp3"
                                                    << "music/album/song.mp3" << true << true;
    QTest::newRow("a missing file through a linked folder") << "music/link/new.mp3"
                                                            << "music/album/new.mp3"
                                                            << "music/album/new.mp3" << true << true;
    QTest::newRow("missing folders below a linked folder") << "music/link/Artist/Album/01.mp3"
                                                           << "music/album/Artist/Album/01.mp3"
                                                           << "music/album/Artist/Album/01.mp3" << true << true;
    // The system takes ".." after a link from the link's target.
    QTest::newRow("'..' after a linked folder leads out of its target") << "elsewhere/link/../new.mp3"
                                                                        << "music/new.mp3"
                                                                        << "elsewhere/new.mp3" << false << false;
    QTest::newRow("'..' and '.' among folders that do not exist") << "music/new/../album/./song.mp3"
                                                                  << "music/album/song.mp3"
                                                                  << "music/album/song.mp3" << true << true;
    QTest::newRow("a file and a link to it") << "music/song link.mp3"
                                             << "music/album/song.mp3"
                                             << "music/album/song.mp3" << true << true;
    QTest::newRow("a link that leads nowhere keeps its own name") << "music/gone.mp3"
                                                                  << "music/gone.mp3"
                                                                  << "nowhere/missing" << false << false;
    QTest::newRow("a relative path") << "./music/link/take.wav"
                                     << "music/album/take.wav"
                                     << "music/album/take.wav" << true << true;
    QTest::newRow("names that differ in letter case only: two paths, one key")
        << "music/album/Song.mp3"
        << "music/album/Song.mp3"
        << "music/album/song.mp3" << false << true;
    QTest::newRow("two files of one folder") << "music/link/take.wav"
                                             << "music/album/take.wav"
                                             << "music/album/song.mp3" << false << false;
}

void TestFileState::sameFile()
{
    QFETCH(QString, path);
    QFETCH(QString, resolved);
    QFETCH(QString, other);
    QFETCH(bool, samePath);
    QFETCH(bool, sameKey);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(TestFolders::makeTree(dir.path(),
                                  {"music/album/song.mp3", "music/album/take.wav", "music/link -> music/album",
                                   "elsewhere/link -> music/album", "music/song link.mp3 -> music/album/song.mp3",
                                   "music/gone.mp3 -> !missing"}));
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    const QString savedCurrent = QDir::currentPath();
    auto restoreCurrent = qScopeGuard([&] { QDir::setCurrent(savedCurrent); });
    QVERIFY(QDir::setCurrent(root));
    const auto below = [&dir](const QString &name) {
        return name.startsWith(QLatin1String("./")) ? name : dir.path() + QLatin1Char('/') + name;
    };

    QCOMPARE(resolvedFilePath(below(path)), root + QLatin1Char('/') + resolved);
    QCOMPARE(resolvedFilePath(below(path)) == resolvedFilePath(below(other)), samePath);
    QCOMPARE(sameFileKey(below(path)) == sameFileKey(below(other)), sameKey);
    // Whether writing one overwrites the other: both lead to one file, or to
    // one place for a file not made yet.
    QCOMPARE(namesSameFile(below(path), below(other)), samePath);

    // Asked twice: the second time from the folders it remembers.
    ResolvedPaths paths;
    for (int turn = 0; turn < 2; ++turn) {
        QCOMPARE(paths.resolvedFilePath(below(path)), root + QLatin1Char('/') + resolved);
        QCOMPARE(paths.sameFileKey(below(path)) == paths.sameFileKey(below(other)), sameKey);
    }
}

QTEST_GUILESS_MAIN(TestFileState)
#include "tst_filestate.moc"
