#include "tags/FolderCover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// In the order they are looked for.
constexpr const char *CoverNames[] = {"cover.jpg", "folder.jpg", "front.jpg", "cover.png", "folder.png", "front.png"};

constexpr qint64 MaxCoverBytes = 16 * 1024 * 1024;

// The entry of the folder whose name is `name` with letter case ignored; empty
// when there is none.
QString entryNamed(const QStringList &entries, const QString &name)
{
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return QString();
}

} // namespace

QString folderCoverOf(const QString &inputPath)
{
    const QDir folder = QFileInfo(inputPath).absoluteDir();
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden);
    for (const char *name : CoverNames) {
        const QString entry = entryNamed(files, QLatin1String(name));
        if (!entry.isEmpty() && QFileInfo(folder.filePath(entry)).isFile())
            return folder.filePath(entry);
    }
    return QString();
}

std::optional<CoverPicture> readCoverImage(const QString &imagePath)
{
    const QFileInfo info(imagePath);
    if (!info.isFile() || info.size() == 0 || info.size() > MaxCoverBytes)
        return std::nullopt;
    QFile file(imagePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    CoverPicture picture;
    picture.data = file.read(MaxCoverBytes + 1);
    if (picture.data.isEmpty() || picture.data.size() > MaxCoverBytes)
        return std::nullopt;
    picture.mimeType = info.suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0
                           ? QStringLiteral("image/png")
                           : QStringLiteral("image/jpeg");
    picture.type = CoverPicture::FrontCover;
    return picture;
}

bool copyCoverToFolder(const QString &imagePath, const QString &mp3Folder)
{
    const QFileInfo image(imagePath);
    const QFileInfo target(mp3Folder);
    if (!image.isFile() || !target.isDir())
        return false;
    if (image.absoluteDir().canonicalPath() == QDir(target.absoluteFilePath()).canonicalPath())
        return false;
    const QDir folder(target.absoluteFilePath());
    if (!entryNamed(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System), image.fileName()).isEmpty())
        return false;
    // QFile::copy never replaces a file: should one appear under the name
    // meanwhile (another track of the folder copying the same cover), the
    // copy fails and that file stays.
    return QFile::copy(imagePath, folder.filePath(image.fileName()));
}
