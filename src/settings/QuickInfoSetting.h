#pragma once

#include "settings/SettingsLocation.h"

// The quick-information window's "Show At Startup" setting: key
// "\Software\Ostrafin\Marlisk", sub-key "QuickInfo", value "ShowAtStartup",
// "1" or "0".
namespace QuickInfoSetting {

inline const QString Key = QStringLiteral("\\Software\\Ostrafin\\Marlisk");
inline const QString Section = QStringLiteral("QuickInfo");
inline const QString ShowAtStartup = QStringLiteral("ShowAtStartup");

// True unless a number equal to 0 is stored: a missing value, a word, or a
// store that cannot be read all show the window.
bool readShowAtStartup(const SettingsLocation &location);

// Writes "1" or "0"; a store that cannot be written is not reported.
void writeShowAtStartup(const SettingsLocation &location, bool show);

} // namespace QuickInfoSetting
