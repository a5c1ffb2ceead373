#pragma once

#include <QString>

// The one call the encoder worker makes once an MP3 is written and closed, before
// it is moved to its name: reads the input's tags and writes them into the MP3.
// Returns an empty text when the tags were written or the input has none (the
// MP3 then stays untouched); otherwise the error to show, and the MP3 keeps all
// of its audio, untagged.
QString copyInputTagsToMp3(const QString &inputPath, const QString &mp3Path);
