#include "encoder/InputDeletion.h"

namespace {

constexpr qint64 NsPerSecond = 1000000000;

InputDeletionDecision keep(const QString &reason)
{
    return {InputDeletionDecision::Keep, reason};
}

// Why a writer check does not speak for deletion; empty when it does.
QString writerProblem(const WriterCheck &check, const QString &when)
{
    switch (check.state) {
    case WriterCheck::NoWriter:
        return QString();
    case WriterCheck::WriterOpen:
        return QStringLiteral("it was open for writing %1; a recorder may still be writing it").arg(when);
    case WriterCheck::NotShown:
        break;
    }
    return QStringLiteral("it cannot be shown that no one had it open for writing %1: %2")
        .arg(when, check.why.isEmpty() ? QStringLiteral("it was not looked at") : check.why);
}

// Why the file on disk does not speak for deletion; empty when it does.
QString fileProblem(const InputDeletionFacts &facts)
{
    const FileState &start = facts.atStart;
    const FileState &end = facts.atEnd;
    if (!start.known)
        return QStringLiteral("its file could not be examined when its encode began");

    const qint64 age = facts.encodeBeganNs - start.modifiedNs;
    if (age < 0)
        return QStringLiteral("its modification time lies %1 s after its encode began; a recorder may still be "
                              "writing it")
            .arg((-age + NsPerSecond - 1) / NsPerSecond);
    if (age < InputSettleSeconds * NsPerSecond)
        return QStringLiteral("it was modified %1 s before its encode began; a recorder may still be writing it")
            .arg(age / NsPerSecond);
    if (const QString writer = writerProblem(facts.writerAtStart, QStringLiteral("when its encode began"));
        !writer.isEmpty())
        return writer;

    if (!end.known)
        return QStringLiteral("it was no longer found under its name after its encode");
    if (!start.sameFileAs(end))
        return QStringLiteral("another file took its name during its encode");
    if (end.size != start.size)
        return QStringLiteral("its size changed from %1 to %2 bytes during its encode; it may still be being written")
            .arg(start.size)
            .arg(end.size);
    if (end.modifiedNs != start.modifiedNs)
        return QStringLiteral("it was modified during its encode; it may still be being written");
    return writerProblem(facts.writerAtEnd, QStringLiteral("after its encode"));
}

} // namespace

InputDeletionDecision decideInputDeletion(const InputDeletionFacts &facts)
{
    if (!facts.deleteAsked)
        return {InputDeletionDecision::NotAsked, QStringLiteral("deleting it was not asked for")};
    if (facts.stopped)
        return {InputDeletionDecision::NotAsked, QStringLiteral("its encode was stopped")};

    // What the reader found of the file's bytes comes first: it names the
    // cause most exactly (bytes before a header made the file raw, say).
    if (!facts.unreadAudio.isEmpty())
        return keep(facts.unreadAudio);
    if (!facts.decodedAsAudio)
        return keep(QStringLiteral("it was not recognised as audio: its bytes were encoded as they are"));
    if (facts.recordingUnfinished)
        return keep(QStringLiteral("its header says the recording was never finished; a recorder may still be "
                                   "writing it"));

    const QString problem = fileProblem(facts);
    if (!problem.isEmpty())
        return keep(problem);

    if (facts.framesDeclared < 0)
        return keep(QStringLiteral("its format does not declare its length, so its MP3 cannot be shown to hold all "
                                   "of its audio"));
    if (facts.framesRead != facts.framesDeclared)
        return keep(QStringLiteral("%1 of the %2 frames its header declares were read")
                        .arg(facts.framesRead)
                        .arg(facts.framesDeclared));

    if (!facts.mp3OnDisk)
        return keep(QStringLiteral("its MP3 went to %1, not to a file").arg(facts.mp3Path));
    if (!facts.mp3Synced)
        return keep(QStringLiteral("its MP3 was not written through to the disk"));
    if (facts.mp3AudioFrames <= 0)
        return keep(QStringLiteral("its MP3 holds no audio"));
    if (!facts.tagFailure.isEmpty())
        return keep(QStringLiteral("its tags could not be written into its MP3: ") + facts.tagFailure);
    if (!facts.mp3KeepReason.isEmpty())
        return keep(facts.mp3KeepReason);

    return {InputDeletionDecision::Delete, QString()};
}
