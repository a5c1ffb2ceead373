#include "settings/FavoriteFolders.h"

#include "settings/MostRecentFirst.h"

#include <QDir>
#include <QFileInfo>

namespace {

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity FolderCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity FolderCase = Qt::CaseSensitive;
#endif

const QString LastFolderValue = QStringLiteral("LastFolder");

QString favoriteValue(int position)
{
    return QStringLiteral("Favorite_%1").arg(position);
}

} // namespace

void FavoriteFolders::add(const QString &folder)
{
    if (folder.isEmpty())
        return;
    // "/music/" and "/music" are the same folder.
    putFirst(m_folders, QDir::cleanPath(folder), MaxCount, FolderCase);
}

void FavoriteFolders::setLastFolder(const QString &folder)
{
    m_lastFolder = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

QString FavoriteFolders::openingFolder() const
{
    for (const QString &folder : {m_lastFolder, first()}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return {};
}

SettingsFile FavoriteFolders::store(const SettingsLocation &location)
{
    return location.registryKey(Key);
}

void FavoriteFolders::keepIn(const SettingsFile &store)
{
    m_store = store;
    const SettingsValues values = store.read(Section);
    // The oldest first, each put on top, so "Favorite_0" ends at the top.
    m_folders.clear();
    for (int position = MaxCount - 1; position >= 0; --position)
        add(values.value(favoriteValue(position)));
    setLastFolder(values.value(LastFolderValue));
}

void FavoriteFolders::save() const
{
    if (!m_store)
        return;
    SettingsChanges changes;
    changes.removeSection(Section);
    if (!m_lastFolder.isEmpty())
        changes.setValue(Section, LastFolderValue, m_lastFolder);
    for (int position = 0; position < m_folders.size(); ++position)
        changes.setValue(Section, favoriteValue(position), m_folders.at(position));
    m_store->write(changes);
}
