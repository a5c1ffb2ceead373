#include "settings/MainSettings.h"

#include "options/EncodeOptionTable.h"

#include <algorithm>

namespace MainSettings {

const QList<StoredEntry> &storedEntries()
{
    using Kind = StoredProperty::Kind;
    static const QList<StoredEntry> entries = [] {
        QList<StoredEntry> list;
        for (const EncodeOptionTable::BladeBox &box : EncodeOptionTable::bladeBoxes())
            list.append({box.storedEntry(), Kind::Checked});
        list.append({EncodeOptionTable::bitRateEntry(), Kind::Text});
        list.append({QStringLiteral("rgrpPriority.ItemIndex"), Kind::ItemIndex});
        list.append({QStringLiteral("rgrpSystemPriority.ItemIndex"), Kind::ItemIndex});
        // "Name Pattern": text, empty for none.
        list.append({QStringLiteral("edtNamePattern.Text"), Kind::Text});
        // How many tracks encode at once; a number, clamped by the spin box.
        list.append({EncodeOptionTable::encodeAtOnceEntry(), Kind::ItemIndex});
        // The quality choice; the VBR quality is a decimal, kept as text.
        list.append({EncodeOptionTable::qualityModeEntry(), Kind::ItemIndex});
        list.append({EncodeOptionTable::vbrQualityEntry(), Kind::Text});
        list.append({EncodeOptionTable::abrBitRateEntry(), Kind::ItemIndex});
        list.append({EncodeOptionTable::replayGainEntry(), Kind::Checked});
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
