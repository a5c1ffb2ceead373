// The MP3 output file: what it replaces, what it never replaces, and the
// temporary files it leaves to a later encode.
#include "encoder/Mp3Output.h"

#include "ChunkFile.h"
#include "TestAudio.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> fsyncCalls{0};
std::atomic<bool> fsyncFails{false};

} // namespace

// This program's own fsync, taking the C library's place: it counts the calls
// and fails when told to, as a disk that cannot take the bytes would.
extern "C" int fsync(int fd)
{
    ++fsyncCalls;
    if (fsyncFails) {
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_fsync, fd));
}

namespace {

const QByteArray OldMp3 = TestAudio::silentMp3Frames(2);
const QByteArray NewMp3 = TestAudio::silentMp3Frames(1);
const QByteArray OtherMp3 = TestAudio::silentMp3Frames(3);
// A WAV named like the MP3: the start of one is enough for its kind.
const QByteArray OtherFile = QByteArray("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00"
                                        "\x44\xac\x00\x00\x10\xb1\x02\x00\x04\x00\x10\x00"
                                        "data\x00\x00\x00\x00",
                                        44);

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A modification time from before this program started, as an MP3 of an
// earlier run has.
bool makeOld(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
}

QStringList partFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestMp3Output : public QObject
{
    Q_OBJECT

private slots:
    void whatTheFinishedMp3Replaces_data();
    void whatTheFinishedMp3Replaces();
    void syncedBeforeItTakesItsName_data();
    void syncedBeforeItTakesItsName();
    void partialMp3NeverReplacesAFile_data();
    void partialMp3NeverReplacesAFile();
    void staleTemporaryFilesOfTheTarget();
    void inputKeptWhenItsMp3ReplacedAnotherInputs_data();
    void inputKeptWhenItsMp3ReplacedAnotherInputs();
};

void TestMp3Output::whatTheFinishedMp3Replaces_data()
{
    QTest::addColumn<bool>("existsAtOpen");
    QTest::addColumn<bool>("replaceExisting");
    // What happens to the target while the MP3 is written: "", "appears",
    // "changes", "removed", "replaced by another file".
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QByteArray>("targetAfter");
    QTest::addColumn<QString>("error");

    QTest::newRow("new name") << false << true << "" << true << true << NewMp3 << "";
    QTest::newRow("older MP3 replaced") << true << true << "" << true << true << NewMp3 << "";
    QTest::newRow("older MP3 kept when replacing is off")
        << true << false << "" << false << false << OldMp3 << "exists and is not replaced";
    QTest::newRow("a file appears meanwhile")
        << false << true << "appears" << true << false << OtherMp3 << "appeared while its MP3 was encoded";
    QTest::newRow("a file appears meanwhile, replacing off")
        << false << false << "appears" << true << false << OtherMp3 << "appeared while its MP3 was encoded";
    QTest::newRow("older MP3 rewritten meanwhile")
        << true << true << "changes" << true << false << OtherMp3 << "was changed while its MP3 was encoded";
    QTest::newRow("older MP3 moved away, another put in its place")
        << true << true << "replaced by another file" << true << false << OtherMp3
        << "was changed while its MP3 was encoded";
    QTest::newRow("older MP3 removed meanwhile") << true << true << "removed" << true << true << NewMp3 << "";
    // Only an MP3 by its content is replaced: not "not known to be anything else".
    QTest::newRow("a WAV under the name")
        << true << true << "not an MP3" << false << false << OtherFile << "not an MP3, so it is not replaced";
    QTest::newRow("a Wave64 file under the name")
        << true << true << "wave64" << false << false << QByteArray() << "not an MP3, so it is not replaced";
    QTest::newRow("text under the name") << true << true << "text" << false << false << QByteArray("my notes\n")
                                         << "not an MP3, so it is not replaced";
    QTest::newRow("bytes of no known kind under the name")
        << true << true << "unknown" << false << false << QByteArray(64, '\0') << "not an MP3, so it is not replaced";
    QTest::newRow("an empty file under the name")
        << true << true << "empty" << false << false << QByteArray() << "is an empty file, not an MP3";
    QTest::newRow("an ID3 tag without frames under the name")
        << true << true << "tag only" << false << false << QByteArray() << "not an MP3, so it is not replaced";
    // Nor anything that is not a regular file: an MP3 never goes through a
    // device or into a FIFO.
    QTest::newRow("a folder under the name")
        << true << true << "folder" << false << false << QByteArray() << "is not a regular file";
    QTest::newRow("a FIFO under the name")
        << true << true << "fifo" << false << false << QByteArray() << "is not a regular file";
}

void TestMp3Output::whatTheFinishedMp3Replaces()
{
    QFETCH(bool, existsAtOpen);
    QFETCH(bool, replaceExisting);
    QFETCH(QString, meanwhile);
    QFETCH(bool, opens);
    QFETCH(bool, placed);
    QFETCH(QByteArray, targetAfter);
    QFETCH(QString, error);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("song.mp3"));
    const bool notAFile = meanwhile == QLatin1String("folder") || meanwhile == QLatin1String("fifo");
    if (meanwhile == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("song.mp3")));
    else if (meanwhile == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    else if (existsAtOpen) {
        // A WAV that is another track's input, named like this MP3, say.
        const QByteArray wave64 = TestAudio::ChunkFile::wave64()
                                      .chunk("fmt ", TestAudio::waveFormat(TestAudio::WaveFormatPcm, 2, 44100, 16))
                                      .chunk("data", QByteArray(4000, '\x5a'))
                                      .bytes();
        const QByteArray before = meanwhile == QLatin1String("not an MP3") ? OtherFile
                                  : meanwhile == QLatin1String("wave64")   ? wave64
                                  : meanwhile == QLatin1String("text")     ? QByteArray("my notes\n")
                                  : meanwhile == QLatin1String("empty")    ? QByteArray()
                                  : meanwhile == QLatin1String("unknown")  ? QByteArray(64, '\0')
                                  : meanwhile == QLatin1String("tag only") ? TestAudio::id3v2Tag(100)
                                                                           : OldMp3;
        if (meanwhile == QLatin1String("wave64") || meanwhile == QLatin1String("tag only"))
            targetAfter = before;
        QVERIFY(writeFile(target, before) && makeOld(target));
    }

    {
        Mp3Output output(target, replaceExisting, dir.filePath(QStringLiteral("song.wav")));
        QString openError;
        QCOMPARE(output.open(&openError), opens);
        if (!opens) {
            QVERIFY2(openError.contains(error), qPrintable(openError));
        } else {
            QVERIFY(output.write(NewMp3.constData(), NewMp3.size()));
            if (meanwhile == QLatin1String("appears") || meanwhile == QLatin1String("changes")) {
                QVERIFY(writeFile(target, OtherMp3));
            } else if (meanwhile == QLatin1String("removed")) {
                QVERIFY(QFile::remove(target));
            } else if (meanwhile == QLatin1String("replaced by another file")) {
                // Same size and time as the older MP3, but another file.
                const QString other = dir.filePath(QStringLiteral("other"));
                QVERIFY(writeFile(other, OtherMp3) && makeOld(other));
                QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(target).constData()) == 0);
            }
            QString moveError;
            QCOMPARE(output.moveToTarget(true, &moveError), placed);
            QCOMPARE(output.placed(), placed);
            QVERIFY2(moveError.contains(error), qPrintable(moveError));
        }
    }
    if (notAFile)
        QVERIFY(!QFileInfo(target).isFile() && QFileInfo::exists(target));
    else
        QCOMPARE(contents(target), targetAfter);
    // A refused MP3 leaves nothing behind.
    QCOMPARE(partFiles(dir.path()), QStringList());
}

void TestMp3Output::syncedBeforeItTakesItsName_data()
{
    QTest::addColumn<bool>("syncFirst");
    QTest::addColumn<bool>("syncFails");
    QTest::addColumn<bool>("placed");

    // The MP3's bytes and then its folder's entry reach the disk.
    QTest::newRow("synced") << true << false << true;
    QTest::newRow("the disk refuses the bytes") << true << true << false;
    QTest::newRow("no input to delete: not synced") << false << false << true;
}

void TestMp3Output::syncedBeforeItTakesItsName()
{
    QFETCH(bool, syncFirst);
    QFETCH(bool, syncFails);
    QFETCH(bool, placed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("song.mp3"));
    QVERIFY(writeFile(target, OldMp3) && makeOld(target));
    {
        Mp3Output output(target, true);
        QVERIFY(output.open());
        QVERIFY(output.write(NewMp3.constData(), NewMp3.size()));
        fsyncCalls = 0;
        fsyncFails = syncFails;
        QString error;
        const bool moved = output.moveToTarget(syncFirst, &error);
        fsyncFails = false;
        QCOMPARE(moved, placed);
        QCOMPARE(fsyncCalls.load(), !syncFirst ? 0 : syncFails ? 1 : 2);
        if (!placed)
            QCOMPARE(error, QStringLiteral("it could not be written to the disk"));
    }
    QCOMPARE(contents(target), placed ? NewMp3 : OldMp3);
    QCOMPARE(partFiles(dir.path()), QStringList());
}

void TestMp3Output::partialMp3NeverReplacesAFile_data()
{
    QTest::addColumn<bool>("olderMp3");
    QTest::addColumn<bool>("placed");
    QTest::newRow("nothing under the name: the partial MP3 takes it") << false << true;
    QTest::newRow("an older MP3 stays whole") << true << false;
}

void TestMp3Output::partialMp3NeverReplacesAFile()
{
    QFETCH(bool, olderMp3);
    QFETCH(bool, placed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("song.mp3"));
    if (olderMp3)
        QVERIFY(writeFile(target, OldMp3) && makeOld(target));
    {
        Mp3Output output(target, true);
        QVERIFY(output.open());
        QVERIFY(output.write(NewMp3.constData(), NewMp3.size()));
        QCOMPARE(output.placePartial(), placed);
    }
    QCOMPARE(contents(target), olderMp3 ? OldMp3 : NewMp3);
    QCOMPARE(partFiles(dir.path()), QStringList());
}

void TestMp3Output::staleTemporaryFilesOfTheTarget()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("song.mp3"));
    // Left by a killed encode of this MP3: taken away by the next one.
    const QString staleTagged = dir.filePath(QStringLiteral("song.mp3.1x2y3z.part"));
    const QString staleFrames = dir.filePath(QStringLiteral("song.mp3.abc.part"));
    const QString staleEmpty = dir.filePath(QStringLiteral("song.mp3.0.part"));
    QVERIFY(writeFile(staleTagged, OldMp3));
    QVERIFY(writeFile(staleFrames, NewMp3));
    QVERIFY(writeFile(staleEmpty, QByteArray()));
    QVERIFY(TestAudio::settleFile(staleEmpty));
    // Never ours, or not of this MP3, or empty and made a moment ago (by an
    // encode that has not locked it yet): left alone.
    const QString justMade = dir.filePath(QStringLiteral("song.mp3.x9.part"));
    QVERIFY(writeFile(justMade, QByteArray()));
    const QString notAnMp3 = dir.filePath(QStringLiteral("song.mp3.notes.part"));
    const QString otherName = dir.filePath(QStringLiteral("song.mp3.Draft-1.part"));
    const QString otherTarget = dir.filePath(QStringLiteral("other.mp3.abc.part"));
    QVERIFY(writeFile(notAnMp3, "my notes"));
    QVERIFY(writeFile(otherName, OldMp3));
    QVERIFY(writeFile(otherTarget, OldMp3));

    // Being written now by a live encode (it holds its lock): left alone too.
    Mp3Output live(target, true);
    QVERIFY(live.open());
    const QString livePart = live.workingPath();
    QVERIFY(live.write(NewMp3.constData(), NewMp3.size()));
    // A second lock on the same file, as another process would take it, fails.
    {
        const int fd = ::open(QFile::encodeName(livePart).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), -1);
        ::close(fd);
    }
    QVERIFY(!QFile::exists(staleTagged));
    QVERIFY(!QFile::exists(staleFrames));
    QVERIFY(!QFile::exists(staleEmpty));

    {
        Mp3Output second(target, true);
        QVERIFY(second.open());
        QVERIFY(QFile::exists(livePart));
    }
    for (const QString &kept : {notAnMp3, otherName, otherTarget, livePart, justMade})
        QVERIFY2(QFile::exists(kept), qPrintable(kept));
    QString error;
    QVERIFY(live.moveToTarget(false, &error));
    QCOMPARE(contents(target), NewMp3);
}

void TestMp3Output::inputKeptWhenItsMp3ReplacedAnotherInputs_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("reason");
    QTest::newRow("new MP3") << "none"
                             << "";
    QTest::newRow("MP3 of an earlier run") << "old file"
                                           << "";
    QTest::newRow("MP3 this program made from the same input") << "same input"
                                                               << "";
    QTest::newRow("MP3 this program made from another input") << "other input"
                                                              << "which was made from";
    QTest::newRow("MP3 made by another program meanwhile") << "written now"
                                                           << "another program wrote";
    QTest::newRow("the same MP3 in other letter case, from another input") << "other input, other case"
                                                                           << "which was made from";
}

void TestMp3Output::inputKeptWhenItsMp3ReplacedAnotherInputs()
{
    QFETCH(QString, before);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("Song.mp3"));
    const QString input = dir.filePath(QStringLiteral("Song.wav"));
    const auto encode = [](const QString &to, const QString &from) {
        Mp3Output output(to, true, from);
        QString error;
        return output.open() && output.write(NewMp3.constData(), NewMp3.size()) && output.moveToTarget(false, &error);
    };
    if (before == QLatin1String("old file")) {
        QVERIFY(writeFile(target, OldMp3) && makeOld(target));
    } else if (before == QLatin1String("written now")) {
        QVERIFY(writeFile(target, OtherMp3));
    } else if (before == QLatin1String("same input")) {
        QVERIFY(encode(target, input));
    } else if (before == QLatin1String("other input")) {
        QVERIFY(encode(target, dir.filePath(QStringLiteral("Song.aiff"))));
    } else if (before == QLatin1String("other input, other case")) {
        // On a file system that ignores case these are one file; here the
        // test makes them one by writing the same name.
        QVERIFY(encode(dir.filePath(QStringLiteral("song.mp3")), dir.filePath(QStringLiteral("song.aiff"))));
        QVERIFY(QFile::rename(dir.filePath(QStringLiteral("song.mp3")), target));
    }

    Mp3Output output(target, true, input);
    QVERIFY(output.open());
    QVERIFY(output.write(NewMp3.constData(), NewMp3.size()));
    QString error;
    QVERIFY2(output.moveToTarget(true, &error), qPrintable(error));
    const QString kept = output.keepInputReason(input);
    if (reason.isEmpty())
        QVERIFY2(kept.isEmpty(), qPrintable(kept));
    else
        QVERIFY2(kept.contains(reason), qPrintable(kept));
}

QTEST_GUILESS_MAIN(TestMp3Output)
#include "tst_mp3output.moc"
