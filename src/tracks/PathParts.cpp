#include "tracks/PathParts.h"

qsizetype folderPartLength(const QString &path)
{
#ifdef Q_OS_WIN
    const qsizetype at = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char(':')));
#else
    const qsizetype at = path.lastIndexOf(QLatin1Char('/'));
#endif
    return at + 1;
}
