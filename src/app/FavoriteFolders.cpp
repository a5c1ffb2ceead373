#include "app/FavoriteFolders.h"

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
    for (qsizetype i = 0; i < m_folders.size(); ++i) {
        if (QString::compare(m_folders.at(i), clean, cs) == 0) {
            m_folders.removeAt(i);
            break;
        }
    }
    m_folders.prepend(clean);
    while (m_folders.size() > MaxCount)
        m_folders.removeLast();
}
