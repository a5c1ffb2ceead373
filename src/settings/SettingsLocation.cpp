#include "settings/SettingsLocation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

SettingsLocation SettingsLocation::standard()
{
    SettingsLocation location(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                              QStringLiteral("/marlisk"));
#ifdef Q_OS_WIN
    location.m_nativeRegistry = true;
#endif
    return location;
}

SettingsLocation::SettingsLocation(const QString &folder) : m_folder(folder) {}

SettingsFile SettingsLocation::registryKey(const QString &keyPath) const
{
    QString path = keyPath;
    while (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    if (m_nativeRegistry)
        return SettingsFile(QStringLiteral("HKEY_CURRENT_USER\\") + path, SettingsFile::Kind::Registry);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return SettingsFile(m_folder + QStringLiteral("/registry/") + path + QStringLiteral(".ini"));
}

SettingsFile SettingsLocation::profileFile() const
{
    return SettingsFile(m_folder + QLatin1Char('/') + profileFileName());
}

QString SettingsLocation::profileFileName()
{
    // The extension, if any, gives way to ".INI": "Marlisk.exe" keeps "Marlisk.INI".
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("marlisk");
    return name + QStringLiteral(".INI");
}
