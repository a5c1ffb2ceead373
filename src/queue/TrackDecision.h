#pragma once

#include "encoder/FileState.h"
#include "options/EncodeChoices.h"
#include "tags/Mp3InputRecord.h"
#include "tracks/InputIntake.h"

#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What is at a track's MP3 name before the track encodes.
struct OutputOnDisk
{
    enum Kind
    {
        Nothing,   // no file: the name is free
        Mp3,       // a regular file that is an MP3 by its content
        OtherFile, // a regular file that is not (a WAV named *.mp3, text, an empty file)
        NotAFile,  // a folder, a device, a FIFO, a socket, a link to nothing
    };
    Kind kind = Nothing;
    QString what;                         // OtherFile and NotAFile: what it is ("WAV audio", "a folder")
    qint64 modifiedNs = 0;                // Mp3: its file time
    std::optional<Mp3InputRecord> record; // Mp3: the record of ours it carries, if any
};

// Looks at what is at path now (through links). Opens only regular files.
OutputOnDisk inspectOutput(const QString &path);
// The same, with the fileStateOfPath of path just taken.
OutputOnDisk inspectOutput(const QString &path, const FileState &state);

// Everything one track's decision is made from.
struct TrackDecisionFacts
{
    QString input;      // the input's path
    QString output;     // the MP3's path as named
    QString recordName; // how an MP3's record names this input (Mp3InputRecord::input)
    // What the input is (intakeOf). An input is refused for its content only
    // where the decision turns on it, so decideTrackOnDisk leaves that look
    // out for an input our MP3 is up to date with under update.
    InputIntake intake;
    FileState inputState; // the input as it is now
    bool outputIsInput = false;
    // Why the MP3's folder cannot take it (not a folder, not writable, cannot
    // be made); empty when it can.
    QString outputFolderProblem;
    // An encode of this run that wrote (or is writing) the same MP3: its input, or empty.
    QString runWriter;
    bool runWriterInFlight = false;
    OutputOnDisk existing;
    // Why the input, read as the encode reads it, cannot be encoded (three
    // channels, a header libsndfile refuses, no audio): the whole message, or
    // empty. Looked at only for a track that would be encoded.
    QString inputProblem;
};

// What becomes of a track: decided once, here, and acted on by the run,
// printed by the dry run and shown by the window alike.
struct TrackDecision
{
    enum class Action
    {
        Encode,  // to output, a free name
        Replace, // to output, replacing the MP3 there once the new one is complete
        Rename,  // to output, a free name other than the one asked for
        Skip,    // not encoded: reason says why
        Fail,    // not encoded: reason is the whole message ("Unable to encode IN: ...")
    };
    Action action = Action::Encode;
    QString output;
    QString reason;

    bool encodes() const { return action == Action::Encode || action == Action::Replace || action == Action::Rename; }
};

// The rule, from facts alone: reads nothing. For Rename, output is still the
// name asked for; decideTrackOnDisk() finds the free one.
TrackDecision decideTrack(const TrackDecisionFacts &facts, ExistingMp3Policy policy);

// Who wrote an MP3 earlier in this run: the input, and whether it is being written now.
struct RunWriter
{
    QString input;
    bool inFlight = false;
};
using RunWriterLookup = std::function<std::optional<RunWriter>(const QString &output)>;
// Whether this run wrote or writes a path (a name Rename must not take).
using TakenInRun = std::function<bool(const QString &path)>;

// Gathers the facts of one track from the disk and the run, and decides.
// removed tells the files the run removes before it encodes (a dry run's
// pruned MP3s): they count as gone.
TrackDecision decideTrackOnDisk(const QString &input, const QString &output, const QString &recordName,
                                ExistingMp3Policy policy, const RunWriterLookup &runWriter,
                                const TakenInRun &takenInRun, const TakenInRun &removed = {});

// An MP3 of a collection copied unchanged into the run's output tree
// (--copy-mp3): the same rules for what is at its name as an encode's, with
// "up to date" meaning the same bytes.
struct CopyFacts
{
    QString source;
    QString output;
    bool sourceIsMp3 = false; // MP3 frames by its content
    FileState sourceState;    // the source as it is now
    QString runWriter;        // an encode or copy of this run that wrote the same name: its input
    QString outputFolderProblem;
    OutputOnDisk existing;
    bool identical = false; // the file at output holds the source's bytes
};
// Encode (a free name), Replace, Rename, Skip or Fail, as for a track.
TrackDecision decideCopy(const CopyFacts &facts, ExistingMp3Policy policy);
// Gathers the facts from the disk and the run, and decides.
TrackDecision decideCopyOnDisk(const QString &source, const QString &output, ExistingMp3Policy policy,
                               const RunWriterLookup &runWriter, const TakenInRun &takenInRun);

// What becomes of a file found below the output folder of a run that prunes
// its mirror (--prune): removed only when all of this is known, kept
// otherwise. It is a regular file holding MP3 audio, with this program's
// record of its input; its input was not deleted after its encode (then this
// MP3 is that audio's only copy); the folder its input was found below is one
// this run was given; and the input is certainly gone below every such folder
// (there is no file of that name, not merely one that cannot be read).
struct PruneFacts
{
    QString mp3;
    bool regularFile = false; // a regular file, not a link nor anything else
    bool holdsMp3 = false;    // MP3 frames by its content
    std::optional<Mp3InputRecord> record;
    // Where the record's input would be now: its path below each folder of
    // this run with the record's folder name. Empty when the record names no
    // folder or no folder of the run has that name.
    QStringList inputs;
    int inputsGone = 0; // of those, how many there is certainly no file at
};

struct PruneDecision
{
    bool remove = false;
    QString reason; // why it is kept: empty for an MP3 whose input is there
};

// The rule, from facts alone: reads nothing.
PruneDecision decidePrune(const PruneFacts &facts);

// Gathers the facts of the file at mp3 from the disk: folders maps each
// folder name of the run ("Music") to the folders of that name it was given.
PruneFacts pruneFactsOnDisk(const QString &mp3, const QMultiHash<QString, QString> &folders);

// The decisions of a run before it is made (the dry run, the window's
// preview): each track decided in turn, as the run would take them, the MP3s
// of the tracks before it counted as written. Nothing is written.
class DecisionPreview
{
public:
    explicit DecisionPreview(ExistingMp3Policy policy) : m_policy(policy) {}
    TrackDecision decide(const QString &input, const QString &output, const QString &recordName);
    // The same for an MP3 copied into the output tree.
    TrackDecision decideCopy(const QString &source, const QString &output);
    // A file the run removes before its tracks (a pruned MP3): its name is
    // free for them.
    void assumeRemoved(const QString &path) { m_removed.insert(m_paths.sameFileKey(path)); }

private:
    void written(const TrackDecision &decision, const QString &input);
    RunWriterLookup writerLookup();

    ExistingMp3Policy m_policy;
    QSet<QString> m_removed;           // by sameFileKey
    QHash<QString, QString> m_written; // by sameFileKey: the input
    ResolvedPaths m_paths;             // the folders of the MP3s, resolved once each
};
