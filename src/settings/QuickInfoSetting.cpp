#include "settings/QuickInfoSetting.h"

#include "settings/WindowPlacement.h"

namespace QuickInfoSetting {

bool readShowAtStartup(const SettingsLocation &location)
{
    const SettingsValues values = location.registryKey(Key).read(Section);
    return storedInteger(values.value(ShowAtStartup), 1) != 0;
}

void writeShowAtStartup(const SettingsLocation &location, bool show)
{
    SettingsChanges changes;
    changes.setValue(Section, ShowAtStartup, show ? QStringLiteral("1") : QStringLiteral("0"));
    try {
        location.registryKey(Key).write(changes);
    } catch (...) {
        // The window keeps the new state while it stays open.
    }
}

} // namespace QuickInfoSetting
