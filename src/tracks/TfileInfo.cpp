#include "tracks/TfileInfo.h"

#include "tracks/PathParts.h"

TrackPtr MakeTrackFromFile(const QString &path)
{
    auto track = std::make_unique<TfileInfo>();
    track->FullName = path;

    const qsizetype folderLength = folderPartLength(path);
    track->InputFileName = path.mid(folderLength);
    track->InputPathName = path.left(folderLength);

    // The output name comes from the whole path: cutting the path first (at
    // the old 260-character limit) would land inside a long folder name and
    // give every file of that folder the same MP3. The base name is cut at
    // 255 characters, as the file systems we write to allow. On Windows builds
    // the base name also stops at a forward slash.
    qsizetype nameStart = folderLength;
#ifdef Q_OS_WIN
    nameStart = qMax(nameStart, path.lastIndexOf(QLatin1Char('/')) + 1);
#endif
    QString baseName = path.mid(nameStart);
    const qsizetype dot = baseName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        baseName.truncate(dot);
    baseName.truncate(255);

    track->OutputFileName = baseName + QStringLiteral(".mp3");
    track->OutputPathName = track->InputPathName;
    track->EncodeStarted = false;
    track->EncodeBitRate = TfileInfo::DefaultBitRate;
    return track;
}
