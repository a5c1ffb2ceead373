#pragma once

#include "settings/FormStorage.h"
#include "settings/SettingsLocation.h"

#include <QList>
#include <QString>

// The main window's settings: key "\SoftwareOstrafin" (the word Software and
// the maker's name run together, directly under the root), sub-key "Marlisk",
// with the recent batch files in its sub-key "TMainForm.MRUManager". Only the
// window state is restored; the position is written but never read back.
namespace MainSettings {

inline const QString Key = QStringLiteral("\\SoftwareOstrafin");
inline const QString Section = QStringLiteral("Marlisk");
inline const QString RecentFilesSubKey = QStringLiteral("TMainForm.MRUManager");

// The stored properties in the order they are restored and saved: the
// details panel's bit-rate box and the settings pages' boxes and groups.
const QList<StoredEntry> &storedEntries();

// The store, without its properties bound to controls yet.
FormStorage formStorage(const SettingsLocation &location);

} // namespace MainSettings
