#include "tags/TagCopy.h"

#include "tags/InputTagReader.h"
#include "tags/Mp3TagWriter.h"

QString copyInputTagsToMp3(const QString &inputPath, const QString &mp3Path, const ReplayGainTags &gain)
{
    QString error;
    const TrackTags tags = readInputTags(inputPath, &error);
    if (!error.isEmpty())
        return error;
    return writeMp3Tags(mp3Path, tags, gain);
}
