#include "options/EncodeOptionTable.h"

#include <algorithm>

namespace EncodeOptionTable {

QString BladeBox::storedEntry() const
{
    return QString::fromLatin1(box) + QStringLiteral(".Checked");
}

const QList<BladeBox> &bladeBoxes()
{
    // Hide, Minimize, Clear Copy and Use DLL have no encoder option; "Clear
    // Orig" sets the original flag, as its hint says.
    static const QList<BladeBox> boxes = {
        {"cbxOptionDeleteAfter", "Delete Wave After Encode", "Options For BladeEnc", Group::Options, false, true,
         boDeleteAfter, "delete-after",
         "Move each input to the Trash once its MP3 holds all of its audio (an input\n"
         "      whose volume has no usable Trash is kept; see --no-trash)."},
        {"cbxOptionDeletePermanently", "Delete Permanently (No Trash)",
         "Delete inputs at once instead of moving them to the Trash", Group::Options, false, true, std::nullopt,
         "trash",
         "With --delete-after, move each input to the Trash (the default) or, with\n"
         "      --no-trash, delete it at once (\"Delete Permanently (No Trash)\").",
         true},
        {"cbxOptionQuitBladeAfter", "Quit Blade After Encoding", "Quite Encode After Files Is Encoderd", Group::Options,
         true, false, boQuitAfter, nullptr, nullptr},
        {"chbxHideEncoderWindow", "Hide Encoder Window", "Hide The Encoder Window (Realtime)", Group::Options, true,
         false, std::nullopt, nullptr, nullptr},
        {"chbxMinEncoderWin", "Minimize Encoder Window", "Min/Maximize The Encoder Window (Realtime)", Group::Options,
         true, false, std::nullopt, nullptr, nullptr},
        {"chbxCheckOverWrite", "Check For File OverWrite", "Check to see is mp3 file exists already", Group::Options,
         false, true, boAllowOverWrite, "check-overwrite",
         "Kept for the stored setting \"Check For File OverWrite\"; it changes nothing:\n"
         "      an older MP3 is never removed first, only replaced once the new one is\n"
         "      complete, and --existing decides whether it is replaced at all."},
        {"chbxUseDLL", "Use DLL", "Use BladeEnc DLL", Group::Options, true, false, std::nullopt, nullptr, nullptr},
        {"cbxFlagSetCopyRight", "Set Copyright", "Set MP3 Copyright Flag", Group::Flags, false, true, boCopyRight,
         "copyright", "Set the MP3 copyright flag (\"Set Copyright\")."},
        {"cbxFlagSetPrivate", "Set Private", "Set MP3 Private Flag", Group::Flags, false, true, boPrivate, "private",
         "Set the MP3 private flag (\"Set Private\")."},
        {"cbxOptionMono", "Mono Output", "Set MP3 Mono Output Flag", Group::Flags, false, true, boMono, "mono",
         "Mono MP3 (\"Mono Output\")."},
        {"cbxFlagClearCopy", "Clear Copy", "Set MP3 Copy Flag", Group::Flags, false, true, std::nullopt, nullptr,
         nullptr},
        {"cbxFlagClearOrig", "Clear Orig", "Set MP3 Original Flag", Group::Flags, false, true, boOriginal, "original",
         "Set the MP3 original flag (\"Clear Orig\")."},
        {"cbxFlagSetCRC", "Set CRC", "Set MP3 CRC Flag", Group::Flags, false, true, boCRC, "crc",
         "Protect the MP3 frames with a CRC (\"Set CRC\")."},
    };
    return boxes;
}

const BladeBox &deletePermanentlyBox()
{
    static const BladeBox &box = *std::find_if(bladeBoxes().begin(), bladeBoxes().end(), [](const BladeBox &b) {
        return qstrcmp(b.box, "cbxOptionDeletePermanently") == 0;
    });
    return box;
}

QString bitRateEntry()
{
    return QStringLiteral("cbxMP3BitRate.Text");
}

QString encodeAtOnceEntry()
{
    return QStringLiteral("spnedtEncodeAtOnce.Value");
}

QString qualityModeEntry()
{
    return QStringLiteral("cbxQualityMode.CurrentIndex");
}

QString vbrQualityEntry()
{
    return QStringLiteral("spnedtVbrQuality.Value");
}

QString abrBitRateEntry()
{
    return QStringLiteral("spnedtAbrBitRate.Value");
}

QString replayGainEntry()
{
    return QStringLiteral("cbxReplayGain.Checked");
}

BladeOptionSet optionsOf(const std::function<bool(const BladeBox &)> &isChecked)
{
    BladeOptionSet options;
    for (const BladeBox &box : bladeBoxes()) {
        if (box.option && isChecked(box))
            options << *box.option;
    }
    return options;
}

BladeOptionSet defaultOptions()
{
    return optionsOf([](const BladeBox &box) { return box.checked; });
}

} // namespace EncodeOptionTable
