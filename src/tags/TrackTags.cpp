#include "tags/TrackTags.h"

bool CoverPicture::operator==(const CoverPicture &other) const
{
    return data == other.data && mimeType == other.mimeType && description == other.description && type == other.type;
}

bool TrackTags::isEmpty() const
{
    return title.isEmpty() && artist.isEmpty() && album.isEmpty() && trackNumber.isEmpty() && date.isEmpty() &&
           genre.isEmpty() && comment.isEmpty() && albumArtist.isEmpty() && discNumber.isEmpty() && pictures.isEmpty();
}

bool TrackTags::operator==(const TrackTags &other) const
{
    return title == other.title && artist == other.artist && album == other.album && trackNumber == other.trackNumber &&
           date == other.date && genre == other.genre && comment == other.comment && albumArtist == other.albumArtist &&
           discNumber == other.discNumber && pictures == other.pictures;
}
