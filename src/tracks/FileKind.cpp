#include "tracks/FileKind.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

FileKind fileKindOf(const QString &path)
{
    const QFileInfo info(path);
    // A link that leads nowhere counts as missing too.
    if (!info.exists())
        return FileKind::Missing;
    if (!info.isFile())
        return FileKind::Other;
    if (!info.isReadable())
        return FileKind::Unreadable;
    // Batch files are INI text with no mark of their own; their name says what they are.
    if (info.suffix().compare(QLatin1String("mkb"), Qt::CaseInsensitive) == 0)
        return FileKind::BatchFile;
    // By content only: a text file named *.wav is not audio, a WAV named *.bin is.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchContent);
    for (const char *audio : {"audio/x-wav", "audio/x-aiff", "audio/x-aifc"}) {
        if (type.inherits(QLatin1String(audio)))
            return FileKind::Audio;
    }
    return FileKind::Other;
}
