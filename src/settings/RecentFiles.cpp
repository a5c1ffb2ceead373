#include "settings/RecentFiles.h"

#include "settings/MostRecentFirst.h"

RecentFiles::RecentFiles(QObject *parent) : QObject(parent) {}

void RecentFiles::add(const QString &path)
{
    putFirst(m_paths, path, MaxCount, Qt::CaseInsensitive);
    emit changed();
}

void RecentFiles::setPaths(const QStringList &paths)
{
    m_paths.clear();
    // Restored lists are cleaned the same way as new entries.
    for (auto it = paths.crbegin(); it != paths.crend(); ++it) {
        if (!it->isEmpty())
            add(*it);
    }
    emit changed();
}

QString RecentFiles::caption(int position, const QString &path)
{
    // Accelerators run 1..9, then A, B, ... for any further items.
    const QChar key = position < 9 ? QChar('1' + position) : QChar('A' + (position - 9));
    return QLatin1Char('&') + key + QLatin1Char(' ') + path;
}
