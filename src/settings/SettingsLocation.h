#pragma once

#include "settings/SettingsFile.h"

#include <QString>

// Where the program keeps its settings. The stores are named as registry keys
// of the current user ("\SoftwareOstrafin", "\Software\Ostrafin\Marlisk") and
// a profile file named after the executable.
//
// On Linux every key is an INI file under <folder>/registry/, the key path
// giving the folders and the file name ("\Software\Ostrafin\Marlisk" is
// registry/Software/Ostrafin/Marlisk.ini), and the profile file is
// <folder>/<executable>.INI. On Windows the standard location uses the
// registry itself and keeps the profile file in the user's config folder.
class SettingsLocation
{
public:
    // The user's own: $XDG_CONFIG_HOME/marlisk (~/.config/marlisk when unset).
    static SettingsLocation standard();

    // Every store as a file under folder, on any platform.
    explicit SettingsLocation(const QString &folder);

    const QString &folder() const { return m_folder; }

    // A key of the current user's registry, given as its path from the root
    // of the hive with a leading backslash.
    SettingsFile registryKey(const QString &keyPath) const;

    // The profile file for window placements.
    SettingsFile profileFile() const;
    // Its name: the executable's file name with the extension ".INI".
    static QString profileFileName();

private:
    QString m_folder;
    bool m_nativeRegistry = false;
};
