#include "settings/FormPlacement.h"

FormStorage formPlacement(const SettingsLocation &location, const QString &section)
{
    return FormStorage(location.profileFile(), section, PlacementPart::fpState | PlacementPart::fpPosition);
}
