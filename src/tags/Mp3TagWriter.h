#pragma once

#include "tags/Mp3InputRecord.h"
#include "tags/ReplayGainTags.h"
#include "tags/TrackTags.h"

#include <QString>

#include <functional>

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

// Adds its album's ReplayGain to a finished MP3: REPLAYGAIN_ALBUM_GAIN and
// REPLAYGAIN_ALBUM_PEAK (replacing any such frames, whatever their letter
// case), every other frame of its ID3v2 tag, its audio and an ID3v1 tag kept
// as they are. The MP3 is rewritten beside itself, synced to the disk and moved
// over its name only when complete, and only while unchanged() says the file
// under the name is still the one this program wrote: it is asked before
// anything is read and again right before the move. A failure leaves the MP3
// as it was. Returns an empty text on success, otherwise the error to show.
QString writeAlbumGain(const QString &mp3Path, double albumGainDb, double albumPeak,
                       const std::function<bool()> &unchanged);
