#include "tracks/TfileInfo.h"

namespace {

bool isFolderDelimiter(QChar c)
{
#ifdef Q_OS_WIN
    return c == QLatin1Char('\\') || c == QLatin1Char(':');
#else
    return c == QLatin1Char('/');
#endif
}

bool isBaseNameDelimiter(QChar c)
{
    // The output name also stops at a forward slash on Windows builds.
    return isFolderDelimiter(c) || c == QLatin1Char('/');
}

} // namespace

int folderPartLength(const QString &path)
{
    for (int i = path.size() - 1; i >= 0; --i) {
        if (isFolderDelimiter(path.at(i)))
            return i + 1;
    }
    return 0;
}

TrackPtr MakeTrackFromFile(const QString &path)
{
    auto track = std::make_unique<TfileInfo>();
    track->FullName = path;

    const int folderLength = folderPartLength(path);
    track->InputFileName = path.mid(folderLength);
    track->InputPathName = path.left(folderLength);

    // The output name is worked out from at most 260 characters of the path,
    // and its base name is cut at 255, as the file systems we write to allow.
    const QString limited = path.left(260);
    int nameStart = 0;
    for (int i = limited.size() - 1; i >= 0; --i) {
        if (isBaseNameDelimiter(limited.at(i))) {
            nameStart = i + 1;
            break;
        }
    }
    QString baseName = limited.mid(nameStart);
    const int dot = baseName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        baseName.truncate(dot);
    baseName.truncate(255);

    track->OutputFileName = baseName + QStringLiteral(".mp3");
    track->OutputPathName = track->InputPathName;
    track->EncodeStarted = false;
    track->EncodeBitRate = 128;
    return track;
}
