#pragma once

#include "tags/Mp3InputRecord.h"
#include "tags/ReplayGainTags.h"
#include "tags/TrackTags.h"

#include <QString>

// Writes the tags into an MP3 as an ID3v2.4 tag at its start, plus an ID3v1 tag
// at its end when ID3v1 can carry the texts whole (see the .cpp). Any ID3 tag the
// MP3 already had is replaced. Empty tags (and no ReplayGain) leave the MP3
// untouched. The ReplayGain and the record of the input (when given) go into the
// ID3v2 tag only.
//
// The tagged MP3 is written beside the old one and moved over it only when it is
// complete, so a failure never costs the audio: the MP3 is then left exactly as it
// was. The file must be closed by its writer first (it is replaced, not edited in
// place). Returns an empty text on success, otherwise the error to show.
QString writeMp3Tags(const QString &mp3Path, const TrackTags &tags, const ReplayGainTags &gain = {},
                     const Mp3InputRecord *record = nullptr);
