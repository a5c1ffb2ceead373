#pragma once

#include <QString>

// What an input says about itself: the texts a player lists a track by. Every
// field is Unicode text as the input wrote it (trimmed), empty when the input
// does not have it.
struct TrackTags
{
    QString title;
    QString artist;
    QString album;
    QString trackNumber; // "3" or "3/12"
    QString date;        // "2003" or "2003-05-12"
    QString genre;
    QString comment;

    // True when no field holds text: such an input gives its MP3 no tag at all.
    bool isEmpty() const;

    bool operator==(const TrackTags &other) const;
    bool operator!=(const TrackTags &other) const { return !(*this == other); }
};
