#include "settings/MainSettings.h"

#include "options/EncodeOptionTable.h"

#include <algorithm>

namespace MainSettings {

const QList<StoredEntry> &storedEntries()
{
    using Kind = StoredProperty::Kind;
    static const QList<StoredEntry> entries = [] {
        QList<StoredEntry> list;
        // Every stored setting of the option table: the "Blade" page's
        // controls and the details panel's bit rate.
        for (const EncodeOptionTable::Setting &setting : EncodeOptionTable::settings()) {
            switch (setting.stored) {
            case EncodeOptionTable::Stored::No:
                break;
            case EncodeOptionTable::Stored::Checked:
                list.append({setting.storedEntry(), Kind::Checked});
                break;
            case EncodeOptionTable::Stored::Number:
                list.append({setting.storedEntry(), Kind::ItemIndex});
                break;
            case EncodeOptionTable::Stored::Text:
                list.append({setting.storedEntry(), Kind::Text});
                break;
            }
        }
        list.append({QStringLiteral("rgrpPriority.ItemIndex"), Kind::ItemIndex});
        list.append({QStringLiteral("rgrpSystemPriority.ItemIndex"), Kind::ItemIndex});
        // Restored and saved in the order of their names, letter case aside.
        std::sort(list.begin(), list.end(), [](const StoredEntry &a, const StoredEntry &b) {
            return a.entry.compare(b.entry, Qt::CaseInsensitive) < 0;
        });
        return list;
    }();
    return entries;
}

FormStorage formStorage(const SettingsLocation &location)
{
    FormStorage storage(location.registryKey(Key), Section, PlacementPart::fpState);
    return storage;
}

} // namespace MainSettings
