#pragma once

#include "encoder/FileState.h"
#include "queue/QueueDriver.h"

#include <QSet>
#include <QString>

#include <unordered_map>

class TfileInfo;

// Where the MP3s of one run go, decided track by track as each is about to
// start (the queue driver's track preparation), so that a run over a large
// tree starts at once and reads each input's tags only when it is encoded:
// a name pattern over the input's tags, the folders of an output tree made as
// needed, two tracks of the run that would get one name told apart
// ("x (2).mp3") in the order they start, and how each MP3's record will name
// its input (its path below the folder argument it was found in).
class OutputPlan
{
public:
    // "{artist}/{album}/{track:02} - {title}" (see OutputNaming); empty: the
    // tracks keep the output names they have.
    void setPattern(const QString &pattern) { m_pattern = pattern; }
    // Off for a dry run: nothing is created.
    void setMakeFolders(bool on) { m_makeFolders = on; }
    // Take every track whose output file name is empty (the window), not only
    // those given to add(): the pattern names them. Such a track is named once,
    // since its name then is no longer empty.
    void setNameUnnamedTracks(bool on) { m_nameUnnamed = on; }

    // The track's output is decided here. Its OutputPathName is the folder
    // its MP3 (or its pattern's path) goes below; its OutputFileName the MP3's
    // name, or empty for the pattern to give one. The record must outlive its
    // preparation. recordName: the input's path below the folder argument it
    // was found in; empty: its file name.
    void add(const TfileInfo *track, const QString &recordName = QString())
    {
        m_tracks.emplace(track, Planned{false, recordName});
    }

    // Names a track of add() or an unnamed one (once: asked again, it keeps its
    // name) and makes its folder. What becomes of the track then is the
    // track decision's (TrackDecision), not the plan's.
    QueueDriver::Preparation prepare(TfileInfo &track);

    // A run is over: its names no longer keep a later run's from being used.
    void forgetNames()
    {
        m_names.clear();
        m_folders.clear();
        m_paths.clear();
    }

    // The preparation for the queue driver.
    QueueDriver::TrackPreparation preparation()
    {
        return [this](TfileInfo &track) { return prepare(track); };
    }

private:
    // Gives the track its output name: the pattern's path or the name it has,
    // told apart from the names given before.
    void name(TfileInfo &track);

    QString m_pattern;
    bool m_makeFolders = true;
    bool m_nameUnnamed = false;
    struct Planned
    {
        bool named = false;
        QString recordName;
    };
    std::unordered_map<const TfileInfo *, Planned> m_tracks;
    QSet<QString> m_names;   // the sameFileKey of each name given
    QSet<QString> m_folders; // folders known to exist
    ResolvedPaths m_paths;   // the run's output folders, resolved once each
};
