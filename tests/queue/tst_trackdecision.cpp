// What becomes of a track: the one decision the run, the dry run and the
// window share, from facts alone, and what is found at an MP3's name on disk.

#include "ChunkFile.h"
#include "TestAudio.h"
#include "queue/MirrorPrune.h"
#include "queue/TrackDecision.h"
#include "tags/Mp3TagWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Times throughout are in nanoseconds, matching the modifiedNs fields. InputTime is built as a
// qint64 product, because the int literal is widened by Second, so it does not overflow int.
constexpr qint64 Second = 1000000000;
constexpr qint64 InputTime = 1700000000 * Second;
// Only its equality with facts.inputState.size in decide() matters. A record built from the
// defaults therefore describes the input exactly as it stands now.
constexpr qint64 InputSize = 176444;

// Builds a record whose defaults match the input state that decide() sets up. Changing size, time
// or partial is how a row makes the record disagree with the input. The folder and deleteAfter
// fields keep their defaults here and are set by the callers that need them.
Mp3InputRecord recordOf(const QString &input, qint64 size = InputSize, qint64 time = InputTime, bool partial = false)
{
    Mp3InputRecord record;
    record.input = input;
    record.size = size;
    record.modifiedNs = time;
    record.partial = partial;
    return record;
}

} // namespace

// QTest::addColumn and QFETCH can carry a type only once it is registered as a metatype, so each
// enum or struct used as a column is declared here.
Q_DECLARE_METATYPE(ExistingMp3Policy)
Q_DECLARE_METATYPE(TrackDecision::Action)
Q_DECLARE_METATYPE(OutputOnDisk)

class TestTrackDecision : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs each slot with its "_data" slot by name. It then runs the slot once per row
    // that the data slot adds.
    void decide_data();
    void decide();
    void inspectOutput_data();
    void inspectOutput();
    void decideCopy_data();
    void decideCopy();
    void decidePrune_data();
    void decidePrune();
    void pruneMirror();
};

void TestTrackDecision::decide_data()
{
    // decide() matches these strings one by one and changes the baseline facts to suit. An empty
    // string leaves an ordinary audio input.
    QTest::addColumn<QString>("situation"); // what else is true of the track than an MP3 name
    QTest::addColumn<OutputOnDisk>("existing");
    QTest::addColumn<ExistingMp3Policy>("policy");
    QTest::addColumn<TrackDecision::Action>("action");
    // A non-empty value only has to appear somewhere inside the decision's reason. An empty value
    // requires the reason to be exactly empty.
    QTest::addColumn<QString>("reason"); // a part of it; "" for none

    using A = TrackDecision::Action;
    const auto skip = ExistingMp3Policy::Skip, replace = ExistingMp3Policy::Replace, rename = ExistingMp3Policy::Rename,
               update = ExistingMp3Policy::Update;
    // An OutputOnDisk left as constructed stands for a free name. The "free name" rows expect
    // Encode for it under every policy.
    const OutputOnDisk nothing;
    OutputOnDisk folder;
    folder.kind = OutputOnDisk::NotAFile;
    folder.what = QStringLiteral("a folder");
    OutputOnDisk wave64;
    wave64.kind = OutputOnDisk::OtherFile;
    wave64.what = QStringLiteral("Wave64 audio");
    // The default time is 60 s after InputTime, so an MP3 made by this helper is newer than the
    // input unless a time is passed.
    const auto mp3 = [](std::optional<Mp3InputRecord> record, qint64 time = InputTime + 60 * Second) {
        OutputOnDisk found;
        found.kind = OutputOnDisk::Mp3;
        found.modifiedNs = time;
        found.record = std::move(record);
        return found;
    };
    // The record names facts.recordName and carries InputSize and InputTime, the same facts
    // decide() gives the input. Under update this is the MP3 that is up to date.
    const OutputOnDisk ours = mp3(recordOf(QStringLiteral("a/song.wav")));
    // The size is one thousand less than the input's, 175444 against 176444. Under update the
    // record no longer matches, so the MP3 is replaced.
    const OutputOnDisk oursChanged = mp3(recordOf(QStringLiteral("a/song.wav"), InputSize - 1000));
    // Size and time match the input, yet the partial flag alone makes update replace the MP3, as
    // row 136 shows.
    const OutputOnDisk oursPartial = mp3(recordOf(QStringLiteral("a/song.wav"), InputSize, InputTime, true));
    // A different input whose MP3 landed on the same output name. It is refused under replace and
    // update, because replacing it could lose that audio.
    const OutputOnDisk anotherInputs = mp3(recordOf(QStringLiteral("a/song.aiff"), 9000));
    // The same file name under another folder. The full record name differs from "a/song.wav", so
    // the MP3 counts as another input's.
    const OutputOnDisk sameNameElsewhere = mp3(recordOf(QStringLiteral("b/song.wav"), 9000));
    // The record lacks the "a/" part, yet row 137 expects a skip as up to date. The match against
    // facts.recordName is therefore not a plain string comparison.
    const OutputOnDisk sameFileThroughAnotherFolder = mp3(recordOf(QStringLiteral("song.wav")));
    // No record means another program wrote the file, so only its time can be weighed against the
    // input's.
    const OutputOnDisk foreignNewer = mp3(std::nullopt);
    // One second older than the input. Row 152 still treats it as up to date, so a difference this
    // small falls within a tolerance for coarse file-system times.
    const OutputOnDisk foreignOnFat = mp3(std::nullopt, InputTime - Second); // 2 s rounding
    // An hour older is beyond that tolerance, so update refuses it rather than trust it.
    const OutputOnDisk foreignOlder = mp3(std::nullopt, InputTime - 3600 * Second);

    // The input and the run come first, whatever is at the name.
    QTest::newRow("input not audio") << "text" << nothing << replace << A::Fail
                                     << "Unable to encode in.wav: it is a plain text document";
    // Under update, an input our MP3 is up to date with was audio when it was encoded.
    QTest::newRow("input not audio, its MP3 up to date, update")
        << "text" << ours << update << A::Skip << "MP3 is up to date";
    // Once the record no longer matches, the refusal of the input applies again, just as if no MP3
    // were there.
    QTest::newRow("input not audio, its MP3 out of date, update")
        << "text" << oursChanged << update << A::Fail << "Unable to encode in.wav: it is a plain text document";
    // Only update consults the record to excuse a non-audio input; replace fails regardless.
    QTest::newRow("input not audio, its MP3 up to date, replace")
        << "text" << ours << replace << A::Fail << "Unable to encode in.wav: it is a plain text document";
    // A missing input fails with the encoder's own read-error wording.
    QTest::newRow("input missing") << "missing" << nothing << replace << A::Fail
                                   << "Error Reading Input File : in.wav!";
    // Another track of this same run is still writing to this output, so the name is not free
    // under any policy, rename included.
    QTest::newRow("MP3 being written in this run")
        << "in flight" << nothing << rename << A::Fail << "is being written from other.wav in this run";
    // Even our own up-to-date MP3 at the name fails, because this run already produced it from
    // another input.
    QTest::newRow("MP3 written earlier in this run")
        << "written" << ours << replace << A::Fail << "was written from other.wav earlier in this run";
    // Writing would destroy the input, so this fails whatever the policy.
    QTest::newRow("output is the input") << "output is input" << nothing << replace << A::Fail
                                         << "the output file is the input file";
    // The inputProblem text is passed through as the reason. The row checks only that its start
    // appears in the reason.
    QTest::newRow("input the encode cannot read")
        << "unreadable audio" << nothing << replace << A::Fail << "Unable to encode in.wav: it has 3 channels";
    // Only a track that would be encoded is failed for it: a skip reads no input.
    QTest::newRow("input the encode cannot read, skipped")
        << "unreadable audio" << mp3(recordOf(QStringLiteral("a/song.wav"))) << skip << A::Skip << "MP3 exists";
    // A folder that cannot be created fails the track even under rename.
    QTest::newRow("its folder cannot take it")
        << "folder" << nothing << rename << A::Fail << "Unable to encode in.wav: the folder out cannot be made";

    // addRow formats each policy's integer value into the row name, which keeps the four row names
    // distinct.
    for (const ExistingMp3Policy policy : {skip, replace, rename, update})
        QTest::addRow("free name, policy %d", int(policy)) << "" << nothing << policy << A::Encode << "";

    // Never a device, a folder or a file of another kind.
    QTest::newRow("folder, replace") << "" << folder << replace << A::Fail << "is a folder, not a regular file";
    // Update has no MP3 record to consult here, so it is refused just as replace is.
    QTest::newRow("folder, update") << "" << folder << update << A::Fail << "is a folder, not a regular file";
    // Even skip fails, because a folder never counts as an MP3 that exists.
    QTest::newRow("folder, skip") << "" << folder << skip << A::Fail << "is a folder, not a regular file";
    // Rename chooses another name, so whatever occupies this one does not matter.
    QTest::newRow("folder, rename") << "" << folder << rename << A::Rename << "";
    // A non-MP3 file under the .mp3 name is never overwritten. The reason names its detected kind
    // from the what field.
    QTest::newRow("Wave64 named *.mp3, replace")
        << "" << wave64 << replace << A::Fail << "is Wave64 audio, not an MP3, so it is not replaced";
    // Update likewise refuses a file that is not an MP3.
    QTest::newRow("Wave64 named *.mp3, update") << "" << wave64 << update << A::Fail << "not an MP3";
    // Rename sidesteps the non-MP3 file by choosing another name.
    QTest::newRow("Wave64 named *.mp3, rename") << "" << wave64 << rename << A::Rename << "";

    // Our MP3 of this input.
    QTest::newRow("ours, skip") << "" << ours << skip << A::Skip << "MP3 exists";
    // Replace re-encodes our own MP3 without comparing the record.
    QTest::newRow("ours, replace") << "" << ours << replace << A::Replace << "";
    // Rename leaves the existing MP3 in place and encodes beside it.
    QTest::newRow("ours, rename") << "" << ours << rename << A::Rename << "";
    // Update skips when the record matches the input's size and time.
    QTest::newRow("ours, update, unchanged") << "" << ours << update << A::Skip << "MP3 is up to date";
    // Update replaces when the input's size no longer matches the record.
    QTest::newRow("ours, update, input changed") << "" << oursChanged << update << A::Replace << "";
    // Update replaces a partial MP3 even though its size and time match.
    QTest::newRow("ours, update, MP3 partial") << "" << oursPartial << update << A::Replace << "";
    // A record without the folder part still counts as up to date here.
    QTest::newRow("ours, found through another folder argument")
        << "" << sameFileThroughAnotherFolder << update << A::Skip << "MP3 is up to date";

    // Another input's MP3 may be that audio's only copy.
    QTest::newRow("another input's, replace")
        << "" << anotherInputs << replace << A::Fail << "is the MP3 of a/song.aiff, and is not replaced";
    // Update will not replace another input's MP3 either, whatever its time.
    QTest::newRow("another input's, update") << "" << anotherInputs << update << A::Fail << "is the MP3 of a/song.aiff";
    // A matching file name in another folder is still another input's MP3.
    QTest::newRow("same name in another folder, update")
        << "" << sameNameElsewhere << update << A::Fail << "is the MP3 of b/song.wav";
    // Rename avoids overwriting another input's MP3 by choosing another name.
    QTest::newRow("another input's, rename") << "" << anotherInputs << rename << A::Rename << "";
    // Skip treats any MP3 at the name as existing, whoever made it.
    QTest::newRow("another input's, skip") << "" << anotherInputs << skip << A::Skip << "MP3 exists";

    // Another program's MP3: replaced only when asked to outright.
    QTest::newRow("foreign, replace") << "" << foreignOlder << replace << A::Replace << "";
    // A foreign MP3 newer than the input is taken as up to date.
    QTest::newRow("foreign, update, newer") << "" << foreignNewer << update << A::Skip << "MP3 is up to date";
    // The one-second gap falls within the time tolerance.
    QTest::newRow("foreign, update, 1 s older (FAT)") << "" << foreignOnFat << update << A::Skip << "MP3 is up to date";
    // An older foreign MP3 is neither trusted nor overwritten under update, because nothing
    // records what it was made from.
    QTest::newRow("foreign, update, older")
        << "" << foreignOlder << update << A::Fail << "holds no record of what it was made from";
    // Skip leaves the foreign MP3 alone, as it does any MP3 at the name.
    QTest::newRow("foreign, skip") << "" << foreignOlder << skip << A::Skip << "MP3 exists";
}

// Starts from one baseline, an audio input whose state equals every default record, then changes a
// single fact per situation.
void TestTrackDecision::decide()
{
    QFETCH(QString, situation);
    QFETCH(OutputOnDisk, existing);
    QFETCH(ExistingMp3Policy, policy);
    QFETCH(TrackDecision::Action, action);
    QFETCH(QString, reason);

    // The recordName set below equals the name inside the "ours" records. The input's state is
    // marked known, so the records can be compared against it.
    TrackDecisionFacts facts;
    facts.input = QStringLiteral("in.wav");
    facts.output = QStringLiteral("out/song.mp3");
    facts.recordName = QStringLiteral("a/song.wav");
    facts.intake.kind = InputKind::Audio;
    facts.inputState.known = true;
    facts.inputState.size = InputSize;
    facts.inputState.modifiedNs = InputTime;
    facts.existing = existing;
    // The "in flight" and "written" cases share one branch that joins its two assignments with the
    // comma operator.
    if (situation == QLatin1String("text"))
        facts.intake = {InputKind::Refused, QStringLiteral("it is a plain text document, not audio")};
    else if (situation == QLatin1String("missing"))
        facts.intake = {InputKind::Missing, QString()};
    else if (situation == QLatin1String("in flight") || situation == QLatin1String("written"))
        facts.runWriter = QStringLiteral("other.wav"),
        facts.runWriterInFlight = situation == QLatin1String("in flight");
    else if (situation == QLatin1String("output is input"))
        facts.outputIsInput = true;
    else if (situation == QLatin1String("unreadable audio"))
        facts.inputProblem = QStringLiteral("Unable to encode in.wav: it has 3 channels; only mono and stereo can be "
                                            "encoded");
    else if (situation == QLatin1String("folder"))
        facts.outputFolderProblem = QStringLiteral("the folder out cannot be made: out is not a folder");

    // The decision comes from the facts alone; no file is touched.
    const TrackDecision decision = decideTrack(facts, policy);
    QCOMPARE(decision.action, action);
    // The output path is returned unchanged for every row, Rename included. Choosing the new name
    // is left to whatever acts on the decision.
    QCOMPARE(decision.output, facts.output);
    // An empty expected reason means the decision must carry no reason at all. Otherwise the
    // expected text only has to be contained in it.
    if (reason.isEmpty())
        QCOMPARE(decision.reason, QString());
    else
        QVERIFY2(decision.reason.contains(reason), qPrintable(decision.reason));
    // encodes() is true for exactly three actions: Encode, Replace and Rename. Skip and Fail are
    // the only actions that read no input.
    QCOMPARE(decision.encodes(), action == TrackDecision::Action::Encode || action == TrackDecision::Action::Replace ||
                                     action == TrackDecision::Action::Rename);
}

// Each row creates one kind of thing at song.mp3 and states the kind inspectOutput must report. An
// empty what matches any description, because contains("") is true.
void TestTrackDecision::inspectOutput_data()
{
    QTest::addColumn<QString>("made"); // what the test puts at the name
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("what");

    // Nothing is created here, so the name stays free.
    QTest::newRow("nothing") << "" << int(OutputOnDisk::Nothing) << "";
    QTest::newRow("a folder") << "folder" << int(OutputOnDisk::NotAFile) << "a folder";
    // A FIFO falls into the same kind as a folder, NotAFile.
    QTest::newRow("a FIFO") << "fifo" << int(OutputOnDisk::NotAFile) << "a device, FIFO or socket";
    QTest::newRow("a link to nothing") << "dangling" << int(OutputOnDisk::NotAFile) << "a link to nothing";
    QTest::newRow("a WAV") << "wav" << int(OutputOnDisk::OtherFile) << "WAV";
    // A zero-byte file is another file, not an MP3.
    QTest::newRow("an empty file") << "empty" << int(OutputOnDisk::OtherFile) << "an empty file";
    // An ID3v2 tag with no audio frames after it is not taken for an MP3.
    QTest::newRow("an ID3 tag and no frames") << "tag" << int(OutputOnDisk::OtherFile) << "";
    // Real MP3 frames with no record from us make another program's MP3.
    QTest::newRow("another program's MP3") << "foreign" << int(OutputOnDisk::Mp3) << "";
    // The same frames, with our record written into the tags.
    QTest::newRow("an MP3 with our record") << "ours" << int(OutputOnDisk::Mp3) << "";
}

// Each row works in a fresh temporary folder, so what an earlier row made there cannot affect this
// one.
void TestTrackDecision::inspectOutput()
{
    QFETCH(QString, made);
    QFETCH(int, kind);
    QFETCH(QString, what);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    // Returns true only when the file opens and every byte is written. A short write therefore
    // fails the QVERIFY that calls it.
    const auto write = [&](const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // mkfifo is POSIX, so this row ties the test to such systems.
    if (made == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("song.mp3")));
    else if (made == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (made == QLatin1String("dangling"))
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.mp3")), path));
    else if (made == QLatin1String("wav"))
        QVERIFY(TestAudio::writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.1, 440.0));
    else if (made == QLatin1String("empty"))
        QVERIFY(write(QByteArray()));
    else if (made == QLatin1String("tag"))
        QVERIFY(write(TestAudio::id3v2Tag(50)));
    else if (made == QLatin1String("foreign") || made == QLatin1String("ours"))
        QVERIFY(write(TestAudio::silentMp3Frames(4)));
    // The record is built for every row but written only into "ours", where it must come back
    // equal.
    const Mp3InputRecord record = recordOf(QStringLiteral("a/song.wav"));
    if (made == QLatin1String("ours"))
        QCOMPARE(writeMp3Tags(path, TrackTags(), {}, &record), QString());

    // The leading :: reaches the free function, because inside this class the slot of the same
    // name would hide it.
    const OutputOnDisk found = ::inspectOutput(path);
    QCOMPARE(int(found.kind), kind);
    QVERIFY2(found.what.contains(what), qPrintable(found.what));
    // Only an MP3 carrying our tag yields a record. A foreign MP3 and a bare tag both yield none.
    QCOMPARE(found.record.has_value(), made == QLatin1String("ours"));
    if (found.record)
        QVERIFY(*found.record == record);
}

// The same policies as for encoding, applied to copying a source MP3 as it is. The cases for
// non-MP3 files and folders are settled differently here.
void TestTrackDecision::decideCopy_data()
{
    QTest::addColumn<QString>("situation"); // "not mp3", "run wrote it", "identical", or ""
    QTest::addColumn<OutputOnDisk>("existing");
    QTest::addColumn<ExistingMp3Policy>("policy");
    QTest::addColumn<TrackDecision::Action>("action");
    QTest::addColumn<QString>("reason");

    using A = TrackDecision::Action;
    const auto skip = ExistingMp3Policy::Skip, replace = ExistingMp3Policy::Replace, rename = ExistingMp3Policy::Rename,
               update = ExistingMp3Policy::Update;
    const OutputOnDisk nothing;
    OutputOnDisk folder;
    folder.kind = OutputOnDisk::NotAFile;
    folder.what = QStringLiteral("a folder");
    OutputOnDisk text;
    text.kind = OutputOnDisk::OtherFile;
    text.what = QStringLiteral("text");
    // The MP3 is 60 s newer than the source here, and 60 s older in the variant that follows.
    OutputOnDisk newer;
    newer.kind = OutputOnDisk::Mp3;
    newer.modifiedNs = InputTime + 60 * Second;
    OutputOnDisk older = newer;
    older.modifiedNs = InputTime - 60 * Second;
    // A record marks this as an encode's output, so a copy must not overwrite it.
    OutputOnDisk encoded = newer;
    encoded.record = recordOf(QStringLiteral("a/song.flac"));

    QTest::newRow("a free name") << "" << nothing << skip << A::Encode << "";
    // Identical bytes skip the copy even under replace.
    QTest::newRow("the same bytes there") << "identical" << newer << replace << A::Skip << "copy is up to date";
    // Identical bytes skip even when the file is older, so the time test never comes into it.
    QTest::newRow("the same bytes, update") << "identical" << older << update << A::Skip << "copy is up to date";
    QTest::newRow("another MP3, skip") << "" << newer << skip << A::Skip << "MP3 exists";
    QTest::newRow("another MP3, replace") << "" << older << replace << A::Replace << "";
    QTest::newRow("another MP3, rename") << "" << older << rename << A::Rename << "";
    // Under update a newer MP3 without a record is kept as up to date, such as a copy edited
    // since.
    QTest::newRow("an edited copy, update") << "" << newer << update << A::Skip << "up to date";
    // An older one fails, and the reason points to replace as the only way over it.
    QTest::newRow("an older MP3, update") << "" << older << update << A::Fail << "only --existing replace";
    // Unlike a foreign MP3 under encoding, an encode's MP3 is refused even under replace.
    QTest::newRow("an encode's MP3, replace") << "" << encoded << replace << A::Fail << "is the MP3 of a/song.flac";
    // A file that is not an MP3 is never overwritten by a copy.
    QTest::newRow("text named .mp3, replace") << "" << text << replace << A::Fail << "not an MP3";
    // Rename sidesteps the non-MP3 file by choosing another name.
    QTest::newRow("text named .mp3, rename") << "" << text << rename << A::Rename << "";
    // Unlike in decide(), a folder fails even under rename.
    QTest::newRow("a folder") << "" << folder << rename << A::Fail << "not a regular file";
    QTest::newRow("written earlier in the run")
        << "run wrote it" << nothing << replace << A::Fail << "written from a/song.flac earlier in this run";
    // A source that is not an MP3 fails before anything at the output is looked at.
    QTest::newRow("a source that is not an MP3") << "not mp3" << nothing << replace << A::Fail << "not an MP3";
}

// Only the source's time is set, not its size, because the copy rows weigh times and byte identity
// alone.
void TestTrackDecision::decideCopy()
{
    QFETCH(QString, situation);
    QFETCH(OutputOnDisk, existing);
    QFETCH(ExistingMp3Policy, policy);
    QFETCH(TrackDecision::Action, action);
    QFETCH(QString, reason);

    CopyFacts facts;
    facts.source = QStringLiteral("/music/a/song.mp3");
    facts.output = QStringLiteral("/out/music/a/song.mp3");
    facts.sourceIsMp3 = situation != QLatin1String("not mp3");
    facts.sourceState.known = true;
    facts.sourceState.modifiedNs = InputTime;
    facts.existing = existing;
    facts.identical = situation == QLatin1String("identical");
    if (situation == QLatin1String("run wrote it"))
        facts.runWriter = QStringLiteral("a/song.flac");
    // The leading :: is needed for the same reason as for inspectOutput.
    const TrackDecision decision = ::decideCopy(facts, policy);
    QCOMPARE(decision.action, action);
    // Rows with an empty reason pass any reason, because contains("") is true.
    QVERIFY2(decision.reason.contains(reason), qPrintable(decision.reason));
    // Every failure's reason starts with the source path, so the message names the file.
    if (action == TrackDecision::Action::Fail)
        QVERIFY(decision.reason.startsWith(QStringLiteral("Unable to copy /music/a/song.mp3: ")));
}

// Each row describes one MP3 in the output mirror and whether pruning removes it.
void TestTrackDecision::decidePrune_data()
{
    QTest::addColumn<QString>("file");   // "link", "other", "mp3"
    // For example, "Music/a/song.flac+partial" gives folder "Music", input "a/song.flac" and the
    // partial flag set.
    QTest::addColumn<QString>("record"); // "", or "folder/input" with flags "+deleted", "+partial"
    QTest::addColumn<int>("inputs");     // the folders of the run with the record's folder name
    QTest::addColumn<int>("gone");       // of those, how many hold no input of that name
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("reason"); // a part of it

    // Removed because every folder bearing its name lacks the input.
    QTest::newRow("our MP3, its input gone") << "mp3"
                                             << "Music/a/song.flac" << 1 << 1 << true << "";
    QTest::newRow("a partial MP3, its input gone") << "mp3"
                                                   << "Music/a/song.flac+partial" << 1 << 1 << true << "";
    // Kept with no reason, because the input is still there.
    QTest::newRow("our MP3, its input there") << "mp3"
                                              << "Music/a/song.flac" << 1 << 0 << false << "";
    // One folder of two still holds the input, so it is kept.
    QTest::newRow("gone below one folder of its name, there below another")
        << "mp3"
        << "Music/a/song.flac" << 2 << 1 << false << "";
    // The input is gone from both folders, so it is removed.
    QTest::newRow("gone below both folders of its name") << "mp3"
                                                         << "Music/a/song.flac" << 2 << 2 << true << "";
    // Kept, because the record says its input was deleted after encoding, which leaves this MP3 as
    // the only copy.
    QTest::newRow("the only copy of an input deleted after its encode")
        << "mp3"
        << "Music/a/song.flac+deleted" << 1 << 1 << false << "only copy";
    // With no folder of that name in the run, absence cannot be checked, so it is kept.
    QTest::newRow("its folder not given to the run")
        << "mp3"
        << "Music/a/song.flac" << 0 << 0 << false << "which this run was not given";
    // An empty folder name gives nothing to look in.
    QTest::newRow("a record naming no folder (an input given by itself)")
        << "mp3"
        << "/song.flac" << 0 << 0 << false << "names no folder";
    // No record means the prune never removes it.
    QTest::newRow("another program's MP3") << "mp3"
                                           << "" << 0 << 0 << false << "another program's MP3";
    // A file without MP3 content is kept and named as not an MP3.
    QTest::newRow("not an MP3 by its content") << "other"
                                               << "" << 0 << 0 << false << "not an MP3";
    // A link is not a regular file, so it is left alone.
    QTest::newRow("a link") << "link"
                            << "" << 0 << 0 << false << "not a regular file";
}

// Turns the row's compact strings into PruneFacts.
void TestTrackDecision::decidePrune()
{
    QFETCH(QString, file);
    QFETCH(QString, record);
    QFETCH(int, inputs);
    QFETCH(int, gone);
    QFETCH(bool, removed);
    QFETCH(QString, reason);

    PruneFacts facts;
    facts.mp3 = QStringLiteral("/out/a/song.mp3");
    facts.regularFile = file != QLatin1String("link");
    facts.holdsMp3 = file == QLatin1String("mp3");
    if (!record.isEmpty()) {
        // Splitting on '+' leaves the path first, followed by any flags.
        const QStringList parts = record.split(QLatin1Char('+'));
        // For "Music/a/song.flac" the first slash is at index 5, giving folder "Music" and input
        // "a/song.flac". For "/song.flac" it is at 0, giving an empty folder and input
        // "song.flac".
        const qsizetype slash = parts[0].indexOf(QLatin1Char('/'));
        Mp3InputRecord made = recordOf(parts[0].mid(slash + 1));
        made.folder = parts[0].left(slash);
        made.deleteAfter = parts.contains(QStringLiteral("deleted"));
        made.partial = parts.contains(QStringLiteral("partial"));
        facts.record = made;
    }
    // For example, 2 gives /in0/Music/a/song.flac and /in1/Music/a/song.flac. Only their count and
    // inputsGone are given, not whether the files exist.
    for (int i = 0; i < inputs; ++i)
        facts.inputs << QStringLiteral("/in%1/Music/a/song.flac").arg(i);
    facts.inputsGone = gone;

    const PruneDecision decision = ::decidePrune(facts);
    QCOMPARE(decision.remove, removed);
    QVERIFY2(decision.reason.contains(reason), qPrintable(decision.reason));
    // The reason is empty exactly when the MP3 is removed or the row expects none. Every other
    // kept MP3 must say why it was kept.
    QCOMPARE(decision.reason.isEmpty(), removed || reason.isEmpty());
}

void TestTrackDecision::pruneMirror()
{
    // A mirror with an MP3 of each kind below OUT, made by the test: only our
    // MP3 whose input is gone goes, with the folders that leaves empty.
    QTemporaryDir dir;
    // Only Music/kept/there.wav exists among the inputs, so Music/gone/a.wav is absent.
    QVERIFY(dir.isValid());
    const QString in = dir.filePath(QStringLiteral("Music"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(in + QStringLiteral("/kept")));
    QVERIFY(QDir().mkpath(out + QStringLiteral("/Music/gone/deeper")));
    QVERIFY(QDir().mkpath(out + QStringLiteral("/Music/kept")));
    QVERIFY(TestAudio::writeTone(in + QStringLiteral("/kept/there.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.1,
                                 440.0));
    // Writes real MP3 frames. An empty input leaves the file without our record, as another
    // program's MP3. Otherwise the record with its folder and deleteAfter flag is written into the
    // tags.
    const auto mp3 = [&](const QString &path, const QString &folder, const QString &input, bool deleteAfter = false) {
        QFile file(out + QLatin1Char('/') + path);
        if (!file.open(QIODevice::WriteOnly) || file.write(TestAudio::silentMp3Frames(4)) < 0)
            return false;
        file.close();
        if (input.isEmpty())
            return true;
        Mp3InputRecord record = recordOf(input);
        record.folder = folder;
        record.deleteAfter = deleteAfter;
        return writeMp3Tags(file.fileName(), TrackTags(), {}, &record).isEmpty();
    };
    // The only MP3 whose input is gone: the one expected to go.
    QVERIFY(mp3(QStringLiteral("Music/gone/deeper/a.mp3"), QStringLiteral("Music"), QStringLiteral("gone/a.wav")));
    // Its input exists, so it stays.
    QVERIFY(mp3(QStringLiteral("Music/kept/there.mp3"), QStringLiteral("Music"), QStringLiteral("kept/there.wav")));
    QVERIFY(
        mp3(QStringLiteral("Music/kept/only copy.mp3"), QStringLiteral("Music"), QStringLiteral("kept/b.wav"), true));
    // With no record, it counts as another program's MP3 and stays.
    QVERIFY(mp3(QStringLiteral("Music/kept/foreign.mp3"), QString(), QString()));
    // Its folder name "Jazz" is not among the run's folders, so it stays.
    QVERIFY(mp3(QStringLiteral("Music/kept/other folder's.mp3"), QStringLiteral("Jazz"), QStringLiteral("c.wav")));
    // A record that climbs out of its folder with ".." still leaves the file kept.
    QVERIFY(mp3(QStringLiteral("Music/kept/climbs out.mp3"), QStringLiteral("Music"), QStringLiteral("../x.wav")));
    // A link to the MP3 that is removed. It must survive both passes as a link.
    QVERIFY(QFile::link(out + QStringLiteral("/Music/gone/deeper/a.mp3"), out + QStringLiteral("/link.mp3")));

    // The dry run goes first and must remove nothing, so the real pass then meets the same tree.
    for (const bool dryRun : {true, false}) {
        QStringList removed;
        QStringList kept;
        // A new MirrorPrune per pass, so no state carries over from the dry run.
        MirrorPrune prune(out, {in});
        const int count = prune.run(dryRun, true, [&](const MirrorPrune::Step &step) {
            (step.remove ? removed : kept) << QDir(out).relativeFilePath(step.mp3);
            // Only the real pass deletes, and each deletion must report the Deleted outcome.
            if (step.remove && !dryRun)
                QCOMPARE(int(step.removal.outcome), int(InputRemoval::Deleted));
        });
        QCOMPARE(removed, QStringList{QStringLiteral("Music/gone/deeper/a.mp3")});
        QCOMPARE(count, 1);
        // The five MP3s kept are there, only copy, foreign, other folder's and climbs out.
        QCOMPARE(kept.size(), 5); // the link is not walked
        // Music/gone and its folder deeper hold nothing else, so the real pass removes them once
        // a.mp3 is gone. The dry run leaves them in place.
        QCOMPARE(QFileInfo::exists(out + QStringLiteral("/Music/gone")), dryRun);
    }
    // Checked after both passes: the deletion touched nothing but a.mp3 and the folders it left
    // empty.
    QVERIFY(QFileInfo(out + QStringLiteral("/Music/kept/only copy.mp3")).isFile());
    QVERIFY(QFileInfo(out + QStringLiteral("/link.mp3")).isSymLink());
    QVERIFY(QFileInfo(out + QStringLiteral("/Music")).isDir());
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestTrackDecision)
#include "tst_trackdecision.moc"
