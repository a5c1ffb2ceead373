#include "settings/MainSettings.h"

namespace MainSettings {

const QList<StoredEntry> &storedEntries()
{
    using Kind = StoredProperty::Kind;
    static const QList<StoredEntry> entries = {
        {QStringLiteral("cbxFlagClearCopy.Checked"), Kind::Checked},
        {QStringLiteral("cbxFlagClearOrig.Checked"), Kind::Checked},
        {QStringLiteral("cbxFlagSetCopyRight.Checked"), Kind::Checked},
        {QStringLiteral("cbxFlagSetCRC.Checked"), Kind::Checked},
        {QStringLiteral("cbxFlagSetPrivate.Checked"), Kind::Checked},
        {QStringLiteral("cbxMP3BitRate.Text"), Kind::Text},
        {QStringLiteral("cbxOptionDeleteAfter.Checked"), Kind::Checked},
        {QStringLiteral("cbxOptionMono.Checked"), Kind::Checked},
        {QStringLiteral("cbxOptionQuitBladeAfter.Checked"), Kind::Checked},
        {QStringLiteral("chbxCheckOverWrite.Checked"), Kind::Checked},
        {QStringLiteral("chbxHideEncoderWindow.Checked"), Kind::Checked},
        {QStringLiteral("chbxMinEncoderWin.Checked"), Kind::Checked},
        {QStringLiteral("chbxUseDLL.Checked"), Kind::Checked},
        {QStringLiteral("rgrpPriority.ItemIndex"), Kind::ItemIndex},
        {QStringLiteral("rgrpSystemPriority.ItemIndex"), Kind::ItemIndex},
        // How many tracks encode at once; a number, clamped by the spin box.
        {QStringLiteral("spnedtEncodeAtOnce.Value"), Kind::ItemIndex},
        // The quality choice; the VBR quality is a decimal, kept as text.
        {QualityModeEntry, Kind::ItemIndex},
        {VbrQualityEntry, Kind::Text},
        {AbrBitRateEntry, Kind::ItemIndex},
        {ReplayGainEntry, Kind::Checked},
    };
    return entries;
}

FormStorage formStorage(const SettingsLocation &location)
{
    FormStorage storage(location.registryKey(Key), Section, PlacementPart::fpState);
    return storage;
}

} // namespace MainSettings
