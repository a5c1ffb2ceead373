#include "settings/FavoriteFolders.h"

#include "settings/MostRecentFirst.h"

#include <QDir>

void FavoriteFolders::add(const QString &folder)
{
    if (folder.isEmpty())
        return;
    // "/music/" and "/music" are the same folder.
    const QString clean = QDir::cleanPath(folder);
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    putFirst(m_folders, clean, MaxCount, cs);
}
