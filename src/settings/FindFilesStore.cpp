#include "settings/FindFilesStore.h"

namespace FindFilesStore {

const QList<Entry> &storedEntries()
{
    using Kind = StoredProperty::Kind;
    static const QList<Entry> entries = {
        {QStringLiteral("chbxRecursiveSearch.Checked"), Kind::Checked},
        {QStringLiteral("chbxSearchAIFF.Checked"), Kind::Checked},
        {QStringLiteral("chbxSearchWAV.Checked"), Kind::Checked},
        {QStringLiteral("chbxSearchFLAC.Checked"), Kind::Checked},
        {QStringLiteral("chbxSearchOgg.Checked"), Kind::Checked},
        {QStringLiteral("systvSearchDirs.Directory"), Kind::Text},
    };
    return entries;
}

FormStorage formStorage(const SettingsLocation &location)
{
    return FormStorage(location.registryKey(Key), Section, PlacementPart::fpPosition);
}

} // namespace FindFilesStore
