// The rule that decides whether an input is deleted after its encode, shown
// with facts alone: each row starts from an input that may go and changes what
// the row is about. Then the act that follows it, on real files, with the
// Trash inside the test's own folder.

#include "TestFolders.h"
#include "encoder/InputDeletion.h"
#include "encoder/InputRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

constexpr qint64 Second = 1000000000;
constexpr qint64 Began = 1700000000 * Second; // when the encode began

using Change = std::function<void(InputDeletionFacts &)>;

// A settled WAV file, read whole, and its MP3 synced and in place with its tags.
InputDeletionFacts deletable()
{
    InputDeletionFacts facts;
    facts.deleteAsked = true;
    facts.decodedAsAudio = true;
    facts.framesDeclared = 88200;
    facts.framesRead = 88200;
    facts.atStart.known = true;
    facts.atStart.device = 2049;
    facts.atStart.inode = 131;
    facts.atStart.size = 352844;
    facts.atStart.modifiedNs = Began - 600 * Second;
    facts.atEnd = facts.atStart;
    facts.encodeBeganNs = Began;
    facts.writerAtStart.state = WriterCheck::NoWriter;
    facts.writerAtEnd.state = WriterCheck::NoWriter;
    facts.mp3Path = QStringLiteral("/music/take.mp3");
    facts.mp3OnDisk = true;
    facts.mp3Synced = true;
    facts.mp3AudioFrames = 88200;
    return facts;
}

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(InputDeletionDecision::Verdict)
Q_DECLARE_METATYPE(InputRemoval::Outcome)

class TestInputDeletion : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void removal_data();
    void removal();
};

void TestInputDeletion::rule_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<InputDeletionDecision::Verdict>("verdict");
    QTest::addColumn<QString>("reason"); // a part of the reason given

    const auto Delete = InputDeletionDecision::Delete;
    const auto Keep = InputDeletionDecision::Keep;
    const auto NotAsked = InputDeletionDecision::NotAsked;

    QTest::newRow("everything speaks for it") << Change([](InputDeletionFacts &) {}) << Delete << QString();

    // Asked for, and the encode ran to its end: otherwise nothing is told.
    QTest::newRow("delete-after off") << Change([](InputDeletionFacts &f) { f.deleteAsked = false; }) << NotAsked
                                      << "not asked for";
    QTest::newRow("encode stopped") << Change([](InputDeletionFacts &f) { f.stopped = true; }) << NotAsked
                                    << "its encode was stopped";

    // Every byte accounted for, as the reader saw the file.
    QTest::newRow("audio left unread") << Change([](InputDeletionFacts &f) {
        f.unreadAudio = QStringLiteral("its data chunk declares 4 bytes");
    }) << Keep << "its data chunk declares 4 bytes";
    QTest::newRow("raw because of bytes before its header") << Change([](InputDeletionFacts &f) {
        f.decodedAsAudio = false;
        f.framesDeclared = -1;
        f.unreadAudio = QStringLiteral("its RIFF header comes after 64 bytes (zeros)");
    }) << Keep << "its RIFF header comes after 64 bytes (zeros)";

    // Decoded as audio.
    QTest::newRow("raw bytes") << Change([](InputDeletionFacts &f) {
        f.decodedAsAudio = false;
        f.framesDeclared = -1;
    }) << Keep << "it was not recognised as audio";

    // The same file, unchanged, finished.
    QTest::newRow("unfinished recording")
        << Change([](InputDeletionFacts &f) { f.recordingUnfinished = true; }) << Keep
        << "its header says the recording was never finished; a recorder may still be writing it";
    QTest::newRow("not examined when its encode began")
        << Change([](InputDeletionFacts &f) { f.atStart = FileState(); }) << Keep
        << "its file could not be examined when its encode began";
    QTest::newRow("modified 2 s before its encode")
        << Change([](InputDeletionFacts &f) { f.atEnd.modifiedNs = f.atStart.modifiedNs = Began - 2 * Second; }) << Keep
        << "it was modified 2 s before its encode began; a recorder may still be writing it";
    QTest::newRow("modified just under the settling time before") << Change([](InputDeletionFacts &f) {
        f.atEnd.modifiedNs = f.atStart.modifiedNs = Began - InputSettleSeconds * Second + 1;
    }) << Keep << "it was modified 4 s before its encode began";
    QTest::newRow("modified exactly the settling time before") << Change([](InputDeletionFacts &f) {
        f.atEnd.modifiedNs = f.atStart.modifiedNs = Began - InputSettleSeconds * Second;
    }) << Delete << QString();
    QTest::newRow("modified after its encode began")
        << Change([](InputDeletionFacts &f) { f.atEnd.modifiedNs = f.atStart.modifiedNs = Began + 3 * Second; }) << Keep
        << "its modification time lies 3 s after its encode began";
    QTest::newRow("gone from its name") << Change([](InputDeletionFacts &f) { f.atEnd = FileState(); }) << Keep
                                        << "it was no longer found under its name after its encode";
    QTest::newRow("another file under its name") << Change([](InputDeletionFacts &f) { f.atEnd.inode = 132; }) << Keep
                                                 << "another file took its name during its encode";
    QTest::newRow("the same inode on another device") << Change([](InputDeletionFacts &f) { f.atEnd.device = 2050; })
                                                      << Keep << "another file took its name during its encode";
    QTest::newRow("grew during its encode") << Change([](InputDeletionFacts &f) {
        f.atStart.size = 1000;
        f.atEnd.size = 2000;
    }) << Keep << "its size changed from 1000 to 2000 bytes during its encode; it may still be being written";
    QTest::newRow("modified during its encode") << Change([](InputDeletionFacts &f) { f.atEnd.modifiedNs += 1; })
                                                << Keep << "it was modified during its encode";

    // No one held it open for writing, at either end of the encode.
    QTest::newRow("open for writing when its encode began")
        << Change([](InputDeletionFacts &f) { f.writerAtStart.state = WriterCheck::WriterOpen; }) << Keep
        << "it was open for writing when its encode began; a recorder may still be writing it";
    QTest::newRow("open for writing after its encode")
        << Change([](InputDeletionFacts &f) { f.writerAtEnd.state = WriterCheck::WriterOpen; }) << Keep
        << "it was open for writing after its encode; a recorder may still be writing it";
    QTest::newRow("no lease on its file system when its encode began")
        << Change([](InputDeletionFacts &f) {
               f.writerAtStart = {WriterCheck::NotShown, QStringLiteral("its file system takes no leases")};
           })
        << Keep
        << "it cannot be shown that no one had it open for writing when its encode began: its file system "
           "takes no leases";
    QTest::newRow("another user's file after its encode") << Change([](InputDeletionFacts &f) {
        f.writerAtEnd = {WriterCheck::NotShown, QStringLiteral("it belongs to another user")};
    }) << Keep << "it cannot be shown that no one had it open for writing after its encode: it belongs to another user";
    QTest::newRow("writers never looked at") << Change([](InputDeletionFacts &f) { f.writerAtStart = WriterCheck(); })
                                             << Keep << "when its encode began: it was not looked at";
    // A file replaced during the encode says so, rather than what its
    // successor's writers were.
    QTest::newRow("another file under its name, its writers unknown") << Change([](InputDeletionFacts &f) {
        f.atEnd.inode = 132;
        f.writerAtEnd = {WriterCheck::NotShown, QStringLiteral("its name no longer names it")};
    }) << Keep << "another file took its name during its encode";

    // Every frame read.
    QTest::newRow("no declared length") << Change([](InputDeletionFacts &f) { f.framesDeclared = -1; }) << Keep
                                        << "its format does not declare its length";
    QTest::newRow("fewer frames read than declared") << Change([](InputDeletionFacts &f) { f.framesRead = 88199; })
                                                     << Keep << "88199 of the 88200 frames its header declares";
    QTest::newRow("more frames read than declared") << Change([](InputDeletionFacts &f) { f.framesRead = 88201; })
                                                    << Keep << "88201 of the 88200 frames its header declares";

    // The MP3.
    QTest::newRow("MP3 to a device") << Change([](InputDeletionFacts &f) {
        f.mp3OnDisk = false;
        f.mp3Path = QStringLiteral("/dev/null");
    }) << Keep << "its MP3 went to /dev/null, not to a file";
    QTest::newRow("MP3 not synced") << Change([](InputDeletionFacts &f) { f.mp3Synced = false; }) << Keep
                                    << "its MP3 was not written through to the disk";
    QTest::newRow("MP3 without audio") << Change([](InputDeletionFacts &f) { f.mp3AudioFrames = 0; }) << Keep
                                       << "its MP3 holds no audio";
    QTest::newRow("tags not written") << Change([](InputDeletionFacts &f) {
        f.tagFailure = QStringLiteral("No space left on device");
    }) << Keep << "its tags could not be written into its MP3: No space left on device";
    QTest::newRow("MP3 replaced another input's")
        << Change([](InputDeletionFacts &f) { f.mp3KeepReason = QStringLiteral("its MP3 replaced b.wav's"); }) << Keep
        << "its MP3 replaced b.wav's";

    // Several at once: a stopped encode says nothing; otherwise the first
    // condition in the order above is the one told.
    QTest::newRow("stopped, raw and to a device") << Change([](InputDeletionFacts &f) {
        f.stopped = true;
        f.decodedAsAudio = false;
        f.mp3OnDisk = false;
    }) << NotAsked << "its encode was stopped";
    QTest::newRow("raw and grown") << Change([](InputDeletionFacts &f) {
        f.decodedAsAudio = false;
        f.atEnd.size += 10;
    }) << Keep << "it was not recognised as audio";
    QTest::newRow("replaced and its tags not written") << Change([](InputDeletionFacts &f) {
        f.atEnd.inode = 7;
        f.tagFailure = QStringLiteral("read-only");
    }) << Keep << "another file took its name";
}

void TestInputDeletion::rule()
{
    QFETCH(Change, change);
    QFETCH(InputDeletionDecision::Verdict, verdict);
    QFETCH(QString, reason);

    InputDeletionFacts facts = deletable();
    change(facts);
    const InputDeletionDecision decision = decideInputDeletion(facts);
    QCOMPARE(decision.verdict, verdict);
    QCOMPARE(decision.deletes(), verdict == InputDeletionDecision::Delete);
    if (verdict == InputDeletionDecision::Delete)
        QVERIFY2(decision.reason.isEmpty(), qPrintable(decision.reason));
    else
        QVERIFY2(decision.reason.contains(reason), qPrintable(decision.reason));
}

void TestInputDeletion::removal_data()
{
    QTest::addColumn<bool>("permanently");
    // usable; a file (where the Trash's folder would be); no data folder
    // (XDG_DATA_HOME names none yet); data is a file; read-only (a Trash no
    // one may write)
    QTest::addColumn<QString>("trash");
    QTest::addColumn<InputRemoval::Outcome>("outcome");
    QTest::addColumn<QString>("reason"); // why a kept input stays; <trash> and <data> stand for the folders

    const QString notMoved = QStringLiteral("it could not be moved to the Trash: ");
    QTest::newRow("to the Trash") << false << "usable" << InputRemoval::MovedToTrash << QString();
    // Deleting it instead would take away the undo the user counts on; and
    // nothing of it goes anywhere else.
    QTest::newRow("a file where the Trash would be keeps it")
        << false << "a file" << InputRemoval::Kept << notMoved + "<trash> is not a folder";
    // A new account's data folder is made, as a desktop makes it.
    QTest::newRow("no data folder yet") << false << "no data folder" << InputRemoval::MovedToTrash << QString();
    QTest::newRow("a file where the data folder would be keeps it")
        << false << "data is a file" << InputRemoval::Kept << notMoved + "<data> is not a folder";
    QTest::newRow("a Trash no one may write keeps it")
        << false << "read-only" << InputRemoval::Kept << notMoved + "Permission denied";
    QTest::newRow("permanently") << true << "usable" << InputRemoval::Deleted << QString();
    QTest::newRow("permanently, without a usable Trash") << true << "a file" << InputRemoval::Deleted << QString();
}

void TestInputDeletion::removal()
{
    QFETCH(bool, permanently);
    QFETCH(QString, trash);
    QFETCH(InputRemoval::Outcome, outcome);
    QFETCH(QString, reason);

    const TestFolders::TrashHome home;
    QVERIFY(home.isValid());
    QTemporaryDir music;
    QVERIFY(music.isValid());
    // Whatever is made in the current folder is made in the test's own.
    const QString savedCurrent = QDir::currentPath();
    auto restoreCurrent = qScopeGuard([&] { QDir::setCurrent(savedCurrent); });
    QVERIFY(QDir::setCurrent(music.path()));
    QVERIFY(QDir().mkdir(QStringLiteral("in")));
    const QString input = music.filePath(QStringLiteral("in/take one.wav"));
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("RIFF take"), qint64(9));
    file.close();

    std::unique_ptr<TestFolders::ObeyPermissions> obey;
    if (trash == QLatin1String("a file")) {
        QVERIFY(home.breakTrash());
    } else if (trash == QLatin1String("no data folder")) {
        QVERIFY(QDir(home.dataHome()).removeRecursively());
    } else if (trash == QLatin1String("data is a file")) {
        QVERIFY(QDir(home.dataHome()).removeRecursively());
        QFile data(home.dataHome());
        QVERIFY(data.open(QIODevice::WriteOnly) && data.write("not a folder") > 0);
    } else if (trash == QLatin1String("read-only")) {
        QVERIFY(QDir().mkpath(home.trash()));
        QVERIFY(QFile::setPermissions(home.trash(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        obey = std::make_unique<TestFolders::ObeyPermissions>();
        QVERIFY(obey->ok());
    }
    const InputRemoval removal = removeInput(input, permanently);
    obey.reset();

    QCOMPARE(removal.outcome, outcome);
    QCOMPARE(removal.removed(), outcome != InputRemoval::Kept);
    QCOMPARE(removal.reason, QString(reason)
                                 .replace(QLatin1String("<trash>"), home.trash())
                                 .replace(QLatin1String("<data>"), home.dataHome()));
    QCOMPARE(QFile::exists(input), outcome == InputRemoval::Kept);
    // Nothing of it anywhere else: not beside it, not in the current folder.
    QCOMPARE(QDir(music.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("in")});
    if (outcome != InputRemoval::MovedToTrash) {
        QCOMPARE(home.trashedNames(), QStringList());
        return;
    }
    // In the Trash with its bytes, and with the note that can put it back.
    QCOMPARE(home.trashedNames(), QStringList{QStringLiteral("take one.wav")});
    QCOMPARE(TestFolders::fileBytes(home.trashFiles() + QStringLiteral("/take one.wav")), QByteArray("RIFF take"));
    QFile info(home.trashInfo() + QStringLiteral("/take one.wav.trashinfo"));
    QVERIFY(info.open(QIODevice::ReadOnly));
    const QByteArray note = info.readAll();
    QVERIFY2(note.startsWith("[Trash Info]\n"), note.constData());
    // The path as it was, percent-encoded or not (Qt 6.4 writes it as it is).
    const QByteArray pathLine = note.split('\n').value(1);
    QVERIFY2(pathLine.startsWith("Path="), note.constData());
    QCOMPARE(QUrl::fromPercentEncoding(pathLine.mid(5)), input);
}

QTEST_GUILESS_MAIN(TestInputDeletion)

#include "tst_inputdeletion.moc"
