#include "tags/TagCopy.h"

#include "tags/FolderCover.h"
#include "tags/InputTagReader.h"
#include "tags/Mp3TagWriter.h"

#include <QFileInfo>

QString copyInputTagsToMp3(const QString &inputPath, const QString &mp3Path, bool coverFromFolder,
                           const ReplayGainTags &gain)
{
    QString error;
    TrackTags tags = readInputTags(inputPath, &error);
    if (!error.isEmpty())
        return error;
    if (coverFromFolder && tags.pictures.isEmpty()) {
        const QString cover = folderCoverOf(inputPath);
        if (!cover.isEmpty()) {
            if (const std::optional<CoverPicture> picture = readCoverImage(cover))
                tags.pictures << *picture;
            copyCoverToFolder(cover, QFileInfo(mp3Path).absolutePath());
        }
    }
    return writeMp3Tags(mp3Path, tags, gain);
}
