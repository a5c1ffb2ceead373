#pragma once

#include "options/BladeOptionSet.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The check boxes of the "Blade" page in one table: each box's name (also the
// name its checked state is stored under), caption, hint, group, default,
// the encoder option it stands for and the command line's switch for it. The
// settings page makes its boxes from this table, the main settings store
// lists their stored values from it, and `marlisk --encode` takes its
// switches and their stored defaults from it.
namespace EncodeOptionTable {

enum class Group
{
    Options, // "Options", top to bottom
    Flags,   // "Flags", top to bottom
};

struct BladeBox
{
    const char *box;     // objectName of the check box, e.g. "cbxOptionMono"
    const char *caption; // "Mono Output"
    const char *hint;    // "Set MP3 Mono Output Flag"
    Group group;
    bool checked;                       // the box's state before any stored settings
    bool enabled;                       // a disabled box keeps its state only for the store
    std::optional<TBladeOption> option; // the encoder option the box stands for, if any
    const char *switchName;             // `--NAME` / `--no-NAME` on the command line, or nullptr
    const char *switchHelp;             // the switch's line(s) in `marlisk --encode --help`
    // The switch says the opposite of the box: `--no-NAME` checks it.
    bool switchNegates = false;
    QString storedEntry() const; // "cbxOptionMono.Checked"
};

// Every box of the "Blade" page, in the order the page shows them.
const QList<BladeBox> &bladeBoxes();
// "Delete Permanently (No Trash)": no encoder option but a setting of the
// encode (EncodeSettings::DeletePermanently) that the window and the command
// line pass on; its switch is --trash / --no-trash.
const BladeBox &deletePermanentlyBox();

// The stored entry of the details panel's bit-rate box and of "Encode At Once".
QString bitRateEntry();
QString encodeAtOnceEntry();

// The stored entries of the page's "Quality" group, which the command line
// reads too: the mode's index (EncodeQuality::Mode: 0 constant, 1 average,
// 2 variable bit rate), the VBR quality (a decimal, 4.5), the ABR bit rate
// and the ReplayGain box. ReplayGain is no encoder option of the boxes above:
// it travels with the quality choice.
QString qualityModeEntry();
QString vbrQualityEntry();
QString abrBitRateEntry();
QString replayGainEntry();

// The option set of the boxes that isChecked says are checked; boxes without
// an option add nothing.
BladeOptionSet optionsOf(const std::function<bool(const BladeBox &)> &isChecked);
// The option set of the boxes as they are before any stored settings.
BladeOptionSet defaultOptions();

} // namespace EncodeOptionTable
