#include "queue/TrackDecision.h"

#include "encoder/EncoderInput.h"
#include "encoder/Mp3Frames.h"
#include "tracks/OutputNaming.h"

#include <QDir>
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
                                const TakenInRun &takenInRun)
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
            return info.exists() || info.isSymLink() || (takenInRun && takenInRun(path));
        });
    }
    return decision;
}

TrackDecision DecisionPreview::decide(const QString &input, const QString &output, const QString &recordName)
{
    const TrackDecision decision = decideTrackOnDisk(
        input, output, recordName, m_policy,
        [this](const QString &path) -> std::optional<RunWriter> {
            // No key is made while nothing would have been written (a re-run
            // that skips every track).
            if (m_written.isEmpty())
                return std::nullopt;
            const auto found = m_written.constFind(m_paths.sameFileKey(path));
            if (found == m_written.cend())
                return std::nullopt;
            return RunWriter{found.value(), false};
        },
        [this](const QString &path) { return !m_written.isEmpty() && m_written.contains(m_paths.sameFileKey(path)); });
    switch (decision.action) {
    case TrackDecision::Action::Encode:
    case TrackDecision::Action::Replace:
    case TrackDecision::Action::Rename:
        m_written.insert(m_paths.sameFileKey(decision.output), input);
        break;
    case TrackDecision::Action::Skip:
    case TrackDecision::Action::Fail:
        break;
    }
    return decision;
}
