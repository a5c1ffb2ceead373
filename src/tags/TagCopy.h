#pragma once

#include "tags/ReplayGainTags.h"

#include <QString>

// The one call the encoder worker makes once an MP3 is written and closed, before
// it is moved to its name: reads the input's tags and writes them into the MP3.
// The track's ReplayGain, when the encode measured it, goes into the same tag.
// Returns an empty text when the tags were written or there are none (the
// MP3 then stays untouched); otherwise the error to show, and the MP3 keeps all
// of its audio, untagged.
QString copyInputTagsToMp3(const QString &inputPath, const QString &mp3Path, const ReplayGainTags &gain = {});
