#pragma once

#include "encoder/FileState.h"
#include "options/EncodeChoices.h"
#include "tags/Mp3InputRecord.h"
#include "tracks/InputIntake.h"

#include <QHash>
#include <QString>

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
TrackDecision decideTrackOnDisk(const QString &input, const QString &output, const QString &recordName,
                                ExistingMp3Policy policy, const RunWriterLookup &runWriter,
                                const TakenInRun &takenInRun);

// The decisions of a run before it is made (the dry run, the window's
// preview): each track decided in turn, as the run would take them, the MP3s
// of the tracks before it counted as written. Nothing is written.
class DecisionPreview
{
public:
    explicit DecisionPreview(ExistingMp3Policy policy) : m_policy(policy) {}
    TrackDecision decide(const QString &input, const QString &output, const QString &recordName);

private:
    ExistingMp3Policy m_policy;
    QHash<QString, QString> m_written; // by sameFileKey: the input
    ResolvedPaths m_paths;             // the folders of the MP3s, resolved once each
};
