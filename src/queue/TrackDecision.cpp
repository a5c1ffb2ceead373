#include "queue/TrackDecision.h"

#include "encoder/EncoderInput.h"
#include "encoder/Mp3Frames.h"
#include "tracks/OutputNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 NsPerSecond = 1000000000;
// What the first read of an MP3 takes: its tags and first frames, unless a
// large picture is among the tags.
constexpr qint64 Mp3HeadBytes = 8192;
// FAT and exFAT keep file times to 2 s: an MP3 copied there may read up to
// that much older than it is.
constexpr qint64 CoarseTimeNs = 2 * NsPerSecond;

QString whatIsNotAFile(const QFileInfo &info)
{
    if (info.isSymLink() && !info.exists())
        return QStringLiteral("a link to nothing");
    if (info.isDir())
        return QStringLiteral("a folder");
    return QStringLiteral("a device, FIFO or socket");
}

TrackDecision fail(const TrackDecisionFacts &facts, const QString &why)
{
    return {TrackDecision::Action::Fail, facts.output, QStringLiteral("Unable to encode %1: %2").arg(facts.input, why)};
}

// Why the folder an MP3 goes to cannot take it, as the run would find when it
// writes: empty when it can. A folder still to be made counts by the nearest
// one that exists.
// outputExists: a file is at the MP3's name, so its folder is one (only
// whether it may be written to is asked).
QString folderProblem(const QString &output, bool outputExists)
{
    const QString folder = QFileInfo(output).absolutePath();
    const QFileInfo info(folder);
    if (outputExists || info.isDir())
        return info.isWritable() ? QString() : QStringLiteral("the folder %1 cannot be written to").arg(folder);
    QString existing = folder;
    QFileInfo above(existing);
    while (!above.exists() && !above.isSymLink()) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            return QString();
        existing = parent;
        above = QFileInfo(existing);
    }
    if (!above.isDir())
        return QStringLiteral("the folder %1 cannot be made: %2 is not a folder").arg(folder, existing);
    if (!above.isWritable())
        return QStringLiteral("the folder %1 cannot be made: %2 cannot be written to").arg(folder, existing);
    return QString();
}

TrackDecision take(TrackDecision::Action action, const TrackDecisionFacts &facts, const QString &reason = QString())
{
    return {action, facts.output, reason};
}

} // namespace

OutputOnDisk inspectOutput(const QString &path)
{
    return inspectOutput(path, fileStateOfPath(path));
}

OutputOnDisk inspectOutput(const QString &path, const FileState &state)
{
    OutputOnDisk found;
    FileState file = state;
    if (!state.known || !state.regular) {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            return found;
        if (!info.isFile()) {
            found.kind = OutputOnDisk::NotAFile;
            found.what = whatIsNotAFile(info);
            return found;
        }
        file = fileStateOfPath(path); // a regular file by now
    }
    // For most MP3s one read: the frames are told and the record read from
    // the same first bytes of the file.
    const QByteArray head = readFileStart(path, Mp3HeadBytes);
    if (head.isEmpty() || !holdsMp3Frames(path, head, file.size)) {
        found.kind = OutputOnDisk::OtherFile;
        found.what = describeNonMp3File(path);
        return found;
    }
    found.kind = OutputOnDisk::Mp3;
    found.modifiedNs = file.modifiedNs;
    found.record = readMp3TagFacts(path, head).record;
    return found;
}

namespace {

// The MP3 at the name is ours, made from the input as it is now: its record
// names the input, with the input's size and time, and it is whole.
bool mp3IsUpToDate(const TrackDecisionFacts &facts)
{
    const std::optional<Mp3InputRecord> &record = facts.existing.record;
    const FileState &input = facts.inputState;
    return facts.existing.kind == OutputOnDisk::Mp3 && record && input.known &&
           record->namesInput(facts.recordName, input.size, input.modifiedNs) &&
           record->isUpToDateWith(input.size, input.modifiedNs);
}

TrackDecision decideOutput(const TrackDecisionFacts &facts, ExistingMp3Policy policy)
{
    using Action = TrackDecision::Action;
    if (!facts.runWriter.isEmpty())
        return fail(
            facts,
            facts.runWriterInFlight
                ? QStringLiteral("its MP3 %1 is being written from %2 in this run").arg(facts.output, facts.runWriter)
                : QStringLiteral("its MP3 %1 was written from %2 earlier in this run, and is not replaced")
                      .arg(facts.output, facts.runWriter));
    // Only audio is encoded: a picture or a text read as raw samples would be
    // noise, and delete-after would take the file.
    switch (facts.intake.kind) {
    case InputKind::Audio:
    case InputKind::Raw:
        break;
    case InputKind::Refused:
    case InputKind::BatchFile:
        // Under update an input is not looked at again while our MP3 of it
        // is up to date: it was audio when that MP3 was made from it as it
        // is now, and it is skipped whatever its content is taken for today.
        if (policy == ExistingMp3Policy::Update && mp3IsUpToDate(facts))
            break;
        return fail(facts, facts.intake.reason);
    case InputKind::Missing:
    case InputKind::NotAFile:
    case InputKind::Unreadable:
        return take(Action::Fail, facts,
                    QStringLiteral("Error Reading Input File : ") + facts.input + QLatin1Char('!'));
    }
    if (facts.outputIsInput)
        return fail(facts, QStringLiteral("the output file is the input file"));
    if (!facts.outputFolderProblem.isEmpty())
        return fail(facts, facts.outputFolderProblem);

    const OutputOnDisk &existing = facts.existing;
    if (existing.kind == OutputOnDisk::Nothing)
        return take(Action::Encode, facts);
    if (policy == ExistingMp3Policy::Rename)
        return take(Action::Rename, facts);
    // An MP3 goes only to a regular file or a new name, and replaces only an
    // MP3: never a device, a folder, or someone's recording named *.mp3.
    if (existing.kind == OutputOnDisk::NotAFile)
        return fail(facts, QStringLiteral("%1 is %2, not a regular file; an MP3 is written only to a regular file or a "
                                          "new name")
                               .arg(facts.output, existing.what));
    if (existing.kind == OutputOnDisk::OtherFile)
        return fail(facts,
                    QStringLiteral("%1 is %2, not an MP3, so it is not replaced").arg(facts.output, existing.what));

    if (policy == ExistingMp3Policy::Skip)
        return take(Action::Skip, facts, QStringLiteral("MP3 exists"));
    const qint64 inputSize = facts.inputState.size;
    const qint64 inputTime = facts.inputState.modifiedNs;
    if (const std::optional<Mp3InputRecord> &record = existing.record) {
        // Another input's MP3 (song.wav's, now that song.aiff asks for its
        // name) may be that audio's only copy.
        if (!record->namesInput(facts.recordName, inputSize, inputTime))
            return fail(facts,
                        QStringLiteral("%1 is the MP3 of %2, and is not replaced").arg(facts.output, record->input));
        if (policy == ExistingMp3Policy::Update && record->isUpToDateWith(inputSize, inputTime))
            return take(Action::Skip, facts, QStringLiteral("MP3 is up to date"));
        return take(Action::Replace, facts);
    }
    // An MP3 without our record: another program's, or one made before MP3s
    // carried records. Only an explicit replace replaces it.
    if (policy == ExistingMp3Policy::Update) {
        if (existing.modifiedNs + CoarseTimeNs >= inputTime)
            return take(Action::Skip, facts, QStringLiteral("MP3 is up to date"));
        return fail(facts, QStringLiteral("%1 is older than its input and holds no record of what it was made from "
                                          "(another program's MP3?), so only --existing replace replaces it")
                               .arg(facts.output));
    }
    return take(Action::Replace, facts);
}

} // namespace

TrackDecision decideTrack(const TrackDecisionFacts &facts, ExistingMp3Policy policy)
{
    const TrackDecision decision = decideOutput(facts, policy);
    // An input the encode cannot read fails as its encode would, so the dry
    // run says so too.
    if (decision.encodes() && !facts.inputProblem.isEmpty())
        return take(TrackDecision::Action::Fail, facts, facts.inputProblem);
    return decision;
}

TrackDecision decideTrackOnDisk(const QString &input, const QString &output, const QString &recordName,
                                ExistingMp3Policy policy, const RunWriterLookup &runWriter,
                                const TakenInRun &takenInRun, const TakenInRun &removed)
{
    TrackDecisionFacts facts;
    facts.input = input;
    facts.output = output;
    facts.recordName = recordName.isEmpty() ? QFileInfo(input).fileName() : recordName;
    if (const std::optional<RunWriter> writer = runWriter ? runWriter(output) : std::nullopt) {
        facts.runWriter = writer->input;
        facts.runWriterInFlight = writer->inFlight;
        return decideTrack(facts, policy);
    }
    facts.intake = intakeBeforeContent(input);
    if (facts.intake.isTrack()) {
        facts.inputState = fileStateOfPath(input);
        const FileState outputState = fileStateOfPath(output);
        facts.outputIsInput = namesSameFile(input, facts.inputState, output, outputState);
        if (!facts.outputIsInput) {
            facts.outputFolderProblem = folderProblem(output, outputState.known);
            if (!removed || !removed(output))
                facts.existing = inspectOutput(output, outputState);
        }
        // The input's content is looked at only where the decision turns on
        // it: a re-run that finds our MP3 of each input up to date opens no
        // input.
        if (policy != ExistingMp3Policy::Update || !mp3IsUpToDate(facts))
            facts.intake = intakeOfContent(input);
    }
    TrackDecision decision = decideTrack(facts, policy);
    // The input's header is read only for a track that would be encoded: a
    // re-run that skips its tracks reads no input.
    if (decision.encodes()) {
        facts.inputProblem = EncoderInput::encodeProblemOf(input);
        decision = decideTrack(facts, policy);
    }
    if (decision.action == TrackDecision::Action::Rename) {
        decision.output = OutputNaming::distinctName(output, [&](const QString &path) {
            const QFileInfo info(path);
            return ((info.exists() || info.isSymLink()) && !(removed && removed(path))) ||
                   (takenInRun && takenInRun(path));
        });
    }
    return decision;
}

RunWriterLookup DecisionPreview::writerLookup()
{
    return [this](const QString &path) -> std::optional<RunWriter> {
        // No key is made while nothing would have been written (a re-run
        // that skips every track).
        if (m_written.isEmpty())
            return std::nullopt;
        const auto found = m_written.constFind(m_paths.sameFileKey(path));
        if (found == m_written.cend())
            return std::nullopt;
        return RunWriter{found.value(), false};
    };
}

void DecisionPreview::written(const TrackDecision &decision, const QString &input)
{
    if (decision.encodes())
        m_written.insert(m_paths.sameFileKey(decision.output), input);
}

TrackDecision DecisionPreview::decide(const QString &input, const QString &output, const QString &recordName)
{
    const TrackDecision decision = decideTrackOnDisk(
        input, output, recordName, m_policy, writerLookup(),
        [this](const QString &path) { return !m_written.isEmpty() && m_written.contains(m_paths.sameFileKey(path)); },
        [this](const QString &path) { return !m_removed.isEmpty() && m_removed.contains(m_paths.sameFileKey(path)); });
    written(decision, input);
    return decision;
}

TrackDecision DecisionPreview::decideCopy(const QString &source, const QString &output)
{
    const TrackDecision decision =
        decideCopyOnDisk(source, output, m_policy, writerLookup(),
                         [this](const QString &path) { return m_written.contains(sameFileKey(path)); });
    written(decision, source);
    return decision;
}

TrackDecision decideCopy(const CopyFacts &facts, ExistingMp3Policy policy)
{
    using Action = TrackDecision::Action;
    const auto fail = [&facts](const QString &why) {
        return TrackDecision{Action::Fail, facts.output,
                             QStringLiteral("Unable to copy %1: %2").arg(facts.source, why)};
    };
    const auto take = [&facts](Action action, const QString &reason = QString()) {
        return TrackDecision{action, facts.output, reason};
    };
    if (!facts.runWriter.isEmpty())
        return fail(QStringLiteral("%1 was written from %2 earlier in this run, and is not replaced")
                        .arg(facts.output, facts.runWriter));
    if (!facts.sourceIsMp3)
        return fail(QStringLiteral("it is not an MP3 by its content"));
    if (namesSameFile(facts.source, facts.output))
        return fail(QStringLiteral("the copy would be the file itself"));
    if (!facts.outputFolderProblem.isEmpty())
        return fail(facts.outputFolderProblem);
    const OutputOnDisk &existing = facts.existing;
    if (existing.kind == OutputOnDisk::Nothing)
        return take(Action::Encode);
    if (existing.kind == OutputOnDisk::NotAFile)
        return fail(QStringLiteral("%1 is %2, not a regular file").arg(facts.output, existing.what));
    if (facts.identical)
        return take(Action::Skip, QStringLiteral("copy is up to date"));
    if (policy == ExistingMp3Policy::Rename)
        return take(Action::Rename);
    if (existing.kind == OutputOnDisk::OtherFile)
        return fail(QStringLiteral("%1 is %2, not an MP3, so it is not replaced").arg(facts.output, existing.what));
    // An MP3 this program encoded there is that input's, never a copy's.
    if (existing.record)
        return fail(
            QStringLiteral("%1 is the MP3 of %2, and is not replaced").arg(facts.output, existing.record->input));
    if (policy == ExistingMp3Policy::Skip)
        return take(Action::Skip, QStringLiteral("MP3 exists"));
    if (policy == ExistingMp3Policy::Update) {
        // A copy keeps its source's time: one at least as new is up to date
        // (a tag edited in the mirror stays); an older one is not known to be
        // a copy, so only an explicit replace replaces it.
        if (existing.modifiedNs + CoarseTimeNs >= facts.sourceState.modifiedNs)
            return take(Action::Skip, QStringLiteral("MP3 is up to date"));
        return fail(QStringLiteral("%1 differs from it and is older, and holds no record of what it was made from, "
                                   "so only --existing replace replaces it")
                        .arg(facts.output));
    }
    return take(Action::Replace);
}

namespace {

// Whether two regular files hold the same bytes.
bool sameBytes(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 Chunk = 1 << 16;
    while (!first.atEnd()) {
        const QByteArray left = first.read(Chunk);
        if (left.isEmpty() || left != second.read(Chunk))
            return false;
    }
    return second.atEnd();
}

} // namespace

TrackDecision decideCopyOnDisk(const QString &source, const QString &output, ExistingMp3Policy policy,
                               const RunWriterLookup &runWriter, const TakenInRun &takenInRun)
{
    CopyFacts facts;
    facts.source = source;
    facts.output = output;
    if (const std::optional<RunWriter> writer = runWriter ? runWriter(output) : std::nullopt) {
        facts.runWriter = writer->input;
        return decideCopy(facts, policy);
    }
    facts.sourceIsMp3 = QFileInfo(source).isFile() && holdsMp3Frames(source);
    facts.sourceState = fileStateOfPath(source);
    const FileState outputState = fileStateOfPath(output);
    facts.outputFolderProblem = folderProblem(output, outputState.known);
    facts.existing = inspectOutput(output, outputState);
    // A copy keeps its source's size and time (to the millisecond): such a file is taken for the
    // same bytes without reading them (it is only ever skipped), so a re-run
    // over a mirror reads no MP3 whole; any other file of that size is compared.
    const bool sameSizeAndTime = outputState.known && facts.sourceState.known &&
                                 outputState.size == facts.sourceState.size &&
                                 outputState.modifiedNs / 1000000 == facts.sourceState.modifiedNs / 1000000;
    facts.identical = facts.existing.kind != OutputOnDisk::Nothing && QFileInfo(output).isFile() &&
                      (sameSizeAndTime || sameBytes(source, output));
    TrackDecision decision = decideCopy(facts, policy);
    if (decision.action == TrackDecision::Action::Rename) {
        decision.output = OutputNaming::distinctName(output, [&](const QString &path) {
            const QFileInfo info(path);
            return info.exists() || info.isSymLink() || (takenInRun && takenInRun(path));
        });
    }
    return decision;
}

PruneDecision decidePrune(const PruneFacts &facts)
{
    if (!facts.regularFile)
        return {false, QStringLiteral("not a regular file")};
    if (!facts.holdsMp3)
        return {false, QStringLiteral("not an MP3")};
    if (!facts.record)
        return {false, QStringLiteral("holds no record of an input of ours (another program's MP3?)")};
    const Mp3InputRecord &record = *facts.record;
    if (record.folder.isEmpty())
        return {false, QStringLiteral("its record names no folder its input %1 was found below").arg(record.input)};
    if (facts.inputs.isEmpty())
        return {false, QStringLiteral("its input %1 was found below a folder named %2, which this run was not given")
                           .arg(record.input, record.folder)};
    if (facts.inputsGone < facts.inputs.size())
        return {false, QString()};
    // Checked after the input: an MP3 whose input is there is simply kept.
    if (record.deleteAfter)
        return {false, QStringLiteral("its input %1 was deleted after its encode, so it is that audio's only copy")
                           .arg(facts.inputs.constFirst())};
    return {true, QString()};
}

PruneFacts pruneFactsOnDisk(const QString &mp3, const QMultiHash<QString, QString> &folders)
{
    PruneFacts facts;
    facts.mp3 = mp3;
    const QFileInfo info(mp3);
    facts.regularFile = info.isFile() && !info.isSymLink();
    if (!facts.regularFile)
        return facts;
    facts.holdsMp3 = holdsMp3Frames(mp3);
    if (!facts.holdsMp3)
        return facts;
    facts.record = readMp3TagFacts(mp3).record;
    if (!facts.record || facts.record->folder.isEmpty() || facts.record->input.isEmpty())
        return facts;
    const QString &input = facts.record->input;
    // A record's input is a path below its folder: one that climbs out of it
    // names no input of that folder.
    if (QDir::isAbsolutePath(input) || QDir::cleanPath(input).startsWith(QLatin1String("..")))
        return facts;
    for (auto folder = folders.constFind(facts.record->folder);
         folder != folders.cend() && folder.key() == facts.record->folder; ++folder) {
        const QString path = QDir(folder.value()).filePath(input);
        facts.inputs << path;
        if (isCertainlyAbsent(path))
            ++facts.inputsGone;
    }
    return facts;
}
