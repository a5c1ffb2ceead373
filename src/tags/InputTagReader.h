#pragma once

#include "tags/TrackTags.h"

#include <QMap>
#include <QString>

// Reads the title, artist, album, album artist, track and disc numbers, date,
// genre, comment and pictures of an input: from a WAV's RIFF INFO list and "id3 "
// chunk, from an AIFF's NAME, AUTH and ANNO text chunks and its ID3 chunk (where
// both kinds hold a field, the ID3 chunk wins), from the Vorbis comments and
// PICTURE blocks of a FLAC file, and from the comments of an Ogg Vorbis or Opus
// file with their METADATA_BLOCK_PICTURE fields. Files of any other kind (the raw inputs) carry no tags: empty
// tags, no error. When the input cannot be read, the tags are empty and *error
// (when given) holds the text to show; it is cleared otherwise.
//
// all, when given, receives every text tag of the input by its upper-case
// name as TagLib's property maps name them ("COMPOSER", "ALBUMARTIST",
// "DISCNUMBER"; a Vorbis comment's own field name), several values joined
// with "; ", the source read first winning as for the fields above; the
// fields above are in it under their property names (TITLE, ARTIST, ...).
TrackTags readInputTags(const QString &path, QString *error = nullptr, QMap<QString, QString> *all = nullptr);
