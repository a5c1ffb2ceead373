#include "tags/TagCopy.h"

#include "tags/FolderCover.h"
#include "tags/InputTagReader.h"
#include "tags/Mp3TagWriter.h"

#include <QFileInfo>

QString copyInputTagsToMp3(const QString &inputPath, const QString &mp3Path, bool coverFromFolder,
                           const ReplayGainTags &gain, const Mp3InputRecord *record, const QString &readFrom,
                           QString *album)
{
    QString error;
    const QString source = readFrom.isEmpty() ? inputPath : readFrom;
    TrackTags tags = readInputTags(source, &error);
    if (!error.isEmpty())
        return source == inputPath ? error : error.replace(source, inputPath);
    if (album)
        *album = tags.album;
    if (coverFromFolder && tags.pictures.isEmpty()) {
        const QString cover = folderCoverOf(inputPath);
        if (!cover.isEmpty()) {
            if (const std::optional<CoverPicture> picture = readCoverImage(cover))
                tags.pictures << *picture;
            copyCoverToFolder(cover, QFileInfo(mp3Path).absolutePath());
        }
    }
    return writeMp3Tags(mp3Path, tags, gain, record);
}
