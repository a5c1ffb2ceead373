#pragma once

#include "encoder/FileState.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class LoudnessMeter;
class TfileInfo;

// The albums of one run, for their ReplayGain. An album is the tracks of one
// input folder that share an album tag, or the tracks of a folder that have
// none, as far as the run encodes them whole: a track that fails, is skipped
// for its existing MP3, is cancelled or leaves the Queue is not measured, so
// its album's gain is that of the tracks the run did encode (an album split
// across two runs gets each run's part measured on its own), and its MP3, if
// it has one, is left alone.
//
// A folder's albums are complete once no track of that folder is left in the
// run (waiting or encoding); the queue driver tells which tracks are in the
// run as they join and leave it. Lives on the driver's thread.
class RunAlbums
{
public:
    // A track of an album, encoded whole: its MP3 as it was written, and its
    // finished loudness meter.
    struct Track
    {
        QString mp3;
        FileState mp3State;
        std::shared_ptr<const LoudnessMeter> meter;
    };
    struct Album
    {
        QString folder;
        QString name; // the album tag; empty for the tracks without one
        std::vector<Track> tracks;
    };

    // Forgets every track and album.
    void clear();
    // The track is in the run (waiting or encoding), or no longer is.
    void join(const TfileInfo *track);
    void leave(const TfileInfo *track);
    // The run's tracks are these now (the Queue was rebuilt): the folders'
    // counts start again from them; encoded tracks stay with their albums.
    void rejoin(const std::vector<const TfileInfo *> &tracks);
    // The track, still in the run, was encoded whole into track.mp3.
    void encoded(const TfileInfo *track, const QString &album, Track done);

    // The albums whose folder has no track left in the run, taken out.
    std::vector<Album> takeComplete();
    // Every album, taken out: the run is over.
    std::vector<Album> takeAll();

    // The input folder a track's album belongs to.
    static QString folderOf(const TfileInfo &track);

    // An MP3 whose album gain could not be written, and why.
    struct Failure
    {
        QString mp3;
        QString message;
    };
    // Measures the album's loudness from all its tracks' meters together
    // (gated as one programme), and its peak, the largest of its tracks', and
    // writes both into each track's MP3 (writeAlbumGain), only while the MP3
    // is still the file that was written. Returns the failures; an MP3 that
    // could not be written is left as it was. An album with no loudness
    // (silence, or too short) gets no album gain. Thread-safe for an album
    // taken out of the run: it shares nothing but its read-only meters.
    static std::vector<Failure> write(const Album &album);

private:
    std::unordered_map<const TfileInfo *, QString> m_folderOf;
    QHash<QString, int> m_inRun; // tracks per folder still in the run
    std::map<std::pair<QString, QString>, Album> m_albums;
    QSet<QString> m_completed; // folders with albums and no track left in the run
};
