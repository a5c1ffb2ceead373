#pragma once

#include "tracks/CollectionShard.h"
#include "tracks/TfileInfo.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

// Turns the paths a user gives (on the command line, dropped on the window,
// chosen in a dialog) into tracks, in the order given: an audio file becomes
// a track; a folder brings the audio files below it, in the collection's
// sorted order, each keeping its folder below the one given; a batch file
// brings its tracks (or is handed back for the window to open); anything else
// is refused with the reason.
struct GatheredTrack
{
    TrackPtr track;
    // For a folder's files: the folder's own name ("Music/") and the file's
    // folder below it ("a/b/", or ""), so an output folder can take the tree.
    QString treeFolder;
    QString relativeFolder;
    // The input as the MP3's record keeps it: its path below its folder
    // argument, a file argument's name, a batch file track's input path.
    QString recordName;
    bool fromFolder = false;
    bool fromBatchFile = false;
};

// An MP3 of a folder, to be copied unchanged into an output tree (--copy-mp3).
struct GatheredCopy
{
    QString source;
    QString treeFolder;     // as GatheredTrack's
    QString relativeFolder; // as GatheredTrack's
};

struct Refusal
{
    QString shownPath; // as the user gave it (undecodable names as their bytes show)
    QString reason;
};

struct TrackGathering
{
    std::vector<GatheredTrack> tracks;
    QStringList batchFiles; // batch files not read (GatherOptions::readBatchFiles off)
    QList<Refusal> refused;
    // The files of folders whose names are not those of audio (pictures,
    // playlists, MP3s, formats the encoder does not read), full paths.
    QStringList passedOver;
    // The MP3s of folders, with GatherOptions::copyMp3.
    std::vector<GatheredCopy> copies;
    // The folders given (absolute), each one that was walked.
    QStringList folders;
    bool stopped = false; // the stop flag ended the gathering part way
};

struct GatherOptions
{
    // Read batch files into tracks; off, they are listed for the caller to open.
    bool readBatchFiles = true;
    // Look at the content of each file found in a folder now and refuse those
    // that are not audio the encoder reads; off, the files go by their names
    // and the track decision looks at their content before each encodes.
    bool checkFolderFiles = false;
    // A folder's MP3s are listed in copies, not passed over.
    bool copyMp3 = false;
    // Only the inputs of this share, worked out from the inputs of all the
    // paths together and their sizes (CollectionShard::sharesBySize): a
    // folder's file by its path below the folder's parent ("Music/a/x.flac")
    // and its size read as the folder is listed, a file argument by its name
    // and size, a batch file's track by its input path and that file's size.
    // The files passed over are each counted by one share, by their names.
    std::optional<CollectionShard> shard;
    // Arguments whose bytes did not survive decoding: the decoded text, and
    // how the bytes are shown. They are refused, never opened.
    QHash<QString, QString> undecodable;
    const std::atomic<bool> *stop = nullptr;
};

TrackGathering gatherTracks(const QStringList &paths, const GatherOptions &options);

// A file found below a folder argument, as gatherTracks takes it: folder is
// the argument's absolute path without a "/" at its end, relative the file's
// path below it ("a/b/x.flac").
GatheredTrack gatherFolderFile(const QString &folder, const QString &relative);
