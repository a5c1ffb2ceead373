#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A picture that comes with a track: a cover embedded in the input, or the
// folder's cover image.
struct CoverPicture
{
    // The picture types FLAC and ID3v2 share (APIC); only these two are named here.
    static constexpr int Other = 0;
    static constexpr int FrontCover = 3;

    QByteArray data;  // the image file's bytes, as stored
    QString mimeType; // "image/jpeg", "image/png"
    QString description;
    int type = FrontCover;

    bool operator==(const CoverPicture &other) const;
    bool operator!=(const CoverPicture &other) const { return !(*this == other); }
};

// What an input says about itself: the texts a player lists a track by, and
// its pictures. Every text is Unicode as the input wrote it (trimmed), empty
// when the input does not have it.
struct TrackTags
{
    QString title;
    QString artist;
    QString album;
    QString trackNumber; // "3" or "3/12"
    QString date;        // "2003" or "2003-05-12"
    QString genre;
    QString comment;
    QString albumArtist;
    QString discNumber; // "1" or "1/2"
    // The front cover first, then the others in the order the input holds them.
    QList<CoverPicture> pictures;

    // True when no field holds text and there is no picture: such an input
    // gives its MP3 no tag at all.
    bool isEmpty() const;

    bool operator==(const TrackTags &other) const;
    bool operator!=(const TrackTags &other) const { return !(*this == other); }
};
