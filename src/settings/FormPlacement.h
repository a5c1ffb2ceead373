#pragma once

#include "settings/FormStorage.h"
#include "settings/SettingsLocation.h"

// The profile file's sections, one per window whose placement it keeps.
namespace ProfileSections {
inline const QString TfrmQuickInfo = QStringLiteral("TfrmQuickInfo");
inline const QString TfrmSearchInfo = QStringLiteral("TfrmSearchInfo");
} // namespace ProfileSections

// A form placement: a window's state and position kept in its section of the
// profile file, restored each time it is shown.
FormStorage formPlacement(const SettingsLocation &location, const QString &section);
