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
    // Only the inputs of this share.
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
