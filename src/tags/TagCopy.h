#pragma once

#include "tags/Mp3InputRecord.h"
#include "tags/ReplayGainTags.h"

#include <QString>

// The one call the encoder worker makes once an MP3 is written and closed, before
// it is moved to its name: reads the input's tags and writes them into the MP3.
// With coverFromFolder, an input without an embedded picture takes the cover
// image of its folder (see FolderCover.h), and that image is copied into the
// MP3's folder when it is another one and has no file of that name. The
// track's ReplayGain, when the encode measured it, goes into the same tag.
// Returns an empty text when the tags were written or the input has none (the
// MP3 then stays untouched); otherwise the error to show, and the MP3 keeps all
// of its audio, untagged. A cover image that cannot be read or copied is left
// out, with no error: the MP3 and the input lose nothing by it. The record of
// the input, when given, is written whatever the input's tags.
//
// readFrom, when given, is where the input's bytes are read (the encode's own
// open handle as /proc/self/fd/N, which still reads the file when another run
// removed its name meanwhile); messages name inputPath. album, when given,
// receives the input's album tag (empty when it has none).
QString copyInputTagsToMp3(const QString &inputPath, const QString &mp3Path, bool coverFromFolder = false,
                           const ReplayGainTags &gain = {}, const Mp3InputRecord *record = nullptr,
                           const QString &readFrom = QString(), QString *album = nullptr);
