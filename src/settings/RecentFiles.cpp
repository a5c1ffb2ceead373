#include "settings/RecentFiles.h"

RecentFiles::RecentFiles(QObject *parent) : QObject(parent) {}

void RecentFiles::add(const QString &path)
{
    for (qsizetype i = 0; i < m_paths.size(); ++i) {
        if (QString::compare(m_paths.at(i), path, Qt::CaseInsensitive) == 0) {
            m_paths.removeAt(i);
            break;
        }
    }
    m_paths.prepend(path);
    while (m_paths.size() > MaxCount)
        m_paths.removeLast();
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
