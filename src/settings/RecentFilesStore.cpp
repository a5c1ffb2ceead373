#include "settings/RecentFilesStore.h"

#include "settings/RecentFiles.h"

QString recentFileItemName(int position)
{
    return QStringLiteral("Item_%1").arg(position);
}

void loadRecentFiles(RecentFiles &list, const SettingsValues &values)
{
    // setPaths puts the last position on first and each earlier one on top of it.
    QStringList paths;
    for (int position = 0; position < RecentFiles::MaxCount; ++position)
        paths << values.value(recentFileItemName(position));
    list.setPaths(paths);
}

void saveRecentFiles(SettingsChanges &changes, const QString &section, const RecentFiles &list)
{
    changes.removeSection(section);
    const QStringList &paths = list.paths();
    for (int position = 0; position < paths.size() && position < RecentFiles::MaxCount; ++position)
        changes.setValue(section, recentFileItemName(position), paths.at(position));
}
