#include "tags/TrackTags.h"

bool TrackTags::isEmpty() const
{
    return title.isEmpty() && artist.isEmpty() && album.isEmpty() && trackNumber.isEmpty() && date.isEmpty() &&
           genre.isEmpty() && comment.isEmpty();
}

bool TrackTags::operator==(const TrackTags &other) const
{
    return title == other.title && artist == other.artist && album == other.album && trackNumber == other.trackNumber &&
           date == other.date && genre == other.genre && comment == other.comment;
}
