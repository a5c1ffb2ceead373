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

// The quality choice of the "Blade" page, as the command line reads it too:
// the mode's index (0 constant, 1 average, 2 variable bit rate), the VBR
// quality (a decimal, 4.5), the ABR bit rate and the ReplayGain box.
inline const QString QualityModeEntry = QStringLiteral("cbxQualityMode.CurrentIndex");
inline const QString VbrQualityEntry = QStringLiteral("spnedtVbrQuality.Value");
inline const QString AbrBitRateEntry = QStringLiteral("spnedtAbrBitRate.Value");
inline const QString ReplayGainEntry = QStringLiteral("cbxReplayGain.Checked");

// The stored properties in the order they are restored and saved: the
// details panel's bit-rate box and the settings pages' boxes and groups.
const QList<StoredEntry> &storedEntries();

// The store, without its properties bound to controls yet.
FormStorage formStorage(const SettingsLocation &location);

} // namespace MainSettings
