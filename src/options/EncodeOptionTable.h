#pragma once

#include "options/BladeOptionSet.h"
#include "options/EncodeChoices.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// Every setting of a run of encodes in one table: for each, its kind, range
// and default, the window's caption and hint and where the window shows it,
// the name it is stored under, and the command line's switch and help. The
// settings pages make their controls from the rows, the main settings store
// lists its entries from them, and `marlisk --encode` makes its parser, its
// --help and its stored defaults from them. A limit or a default is written
// here once; everything else reads it.
namespace EncodeOptionTable {

enum class Kind
{
    Check,   // a check box; --NAME (and --no-NAME where a stored default can be overridden)
    Choice,  // a drop-down list; on the command line one word of choiceWords
    Number,  // a whole number from minimum to maximum
    Decimal, // a decimal from minimum to maximum
    Text,    // a line of text
    Folder,  // a folder's path
};

// Where the window shows a setting.
enum class Place
{
    BladeOptions, // the "Options" group of the "Blade" page, top to bottom
    BladeFlags,   // the "Flags" group of the "Blade" page
    Quality,      // the "Quality" group of the "Blade" page
    Run,          // the "Run" page: choices for the whole run
    DetailsPanel, // a control of the details panel (the bit rate)
    CommandLine,  // no control: the command line's alone
};

// How the main window's store keeps a setting's value.
enum class Stored
{
    No,
    Checked, // "True" / "False"
    Number,  // a decimal number the control clamps
    Text,    // the control's text
};

struct Setting
{
    const char *name = nullptr; // the control's objectName ("cbxOptionMono"), or the switch for a command-line one
    Kind kind = Kind::Check;
    Place place = Place::CommandLine;
    const char *caption = nullptr; // "Mono Output"
    const char *hint = nullptr;    // "Set MP3 Mono Output Flag"
    QVariant defaultValue;         // bool, int (Number, Choice: the index), double or QString
    // The command line's default where it differs from the window's (an
    // existing MP3 is skipped there, replaced in the window); null: the same.
    QVariant commandLineDefault;
    bool enabled = true; // a disabled box keeps its state only for the store
    double minimum = 0;  // Number, Decimal
    double maximum = 0;
    int decimals = 0;                   // Decimal
    const char *unit = nullptr;         // "kbit/s"
    const char *placeholder = nullptr;  // Text: what an empty box shows
    QStringList choiceCaptions;         // Choice: the window's items, in index order
    QStringList choiceWords;            // Choice: the command line's words, in index order
    std::optional<TBladeOption> option; // the encoder option a check box stands for
    Stored stored = Stored::No;
    const char *storedProperty = nullptr; // "Checked", "Text", "Value", "CurrentIndex"
    // The command line starts from the stored value (the window's last
    // settings); otherwise from its own default.
    bool commandLineTakesStored = false;
    const char *shortSwitch = nullptr; // "b" for -b
    const char *longSwitch = nullptr;  // "bitrate" for --bitrate
    const char *valueName = nullptr;   // "KBITS"
    const char *help = nullptr;        // one paragraph; %1 and %2 stand for the range
    const char *valueNoun = nullptr;   // "bit rate": "bad bit rate 'x' (8 to 320 kbit/s)"
    const char *rangeNote = nullptr;   // ", 0 is best"
    bool switchNegates = false;        // --no-NAME checks the box
    int selectsMode = -1;              // giving the switch chooses this EncodeQuality::Mode
    std::function<QVariant(const EncodeChoices &)> get;
    std::function<void(EncodeChoices &, const QVariant &)> set;

    bool hasSwitch() const { return shortSwitch || longSwitch; }
    // A check box the command line can turn off as well as on: --no-NAME.
    bool hasNoTwin() const { return kind == Kind::Check && longSwitch && commandLineTakesStored; }
    // "cbxOptionMono.Checked"; empty when it is not stored.
    QString storedEntry() const;
    // "--bitrate", or "-V" for one without a long form.
    QString switchText() const;
    // "8 to 320 kbit/s", "0 to 9.999, 0 is best", "skip, replace, rename or update".
    QString rangeText() const;
    // The value of a switch's text, or nothing when the text is not one of
    // the setting's values.
    std::optional<QVariant> valueOfSwitchText(const QString &text) const;
    // The value of a stored text (blanks around it ignored), or nothing when
    // the store holds no value of this setting.
    std::optional<QVariant> valueOfStoredText(const QString &text) const;
    // The message of a switch's text that is no value: "bad bit rate 'x' (8 to 320 kbit/s)".
    QString badValueMessage(const QString &text) const;
};

// Every setting, the window's in the order of their places.
const QList<Setting> &settings();
// The setting of this name; the table has it.
const Setting &setting(const char *name);

// The choices before anything is stored or given: the window's, or the
// command line's where it has a default of its own.
enum class For
{
    Window,
    CommandLine,
};
EncodeChoices defaultChoices(For use);

// The names of the settings the table keeps here for the code that names them.
inline constexpr const char BitRate[] = "cbxMP3BitRate";
inline constexpr const char EncodeAtOnce[] = "spnedtEncodeAtOnce";
inline constexpr const char QualityMode[] = "cbxQualityMode";
inline constexpr const char VbrQuality[] = "spnedtVbrQuality";
inline constexpr const char AbrBitRate[] = "spnedtAbrBitRate";
inline constexpr const char ReplayGain[] = "cbxReplayGain";
inline constexpr const char AlbumGain[] = "cbxAlbumGain";
inline constexpr const char StereoMode[] = "cbxStereoMode";
inline constexpr const char NamePattern[] = "edtNamePattern";
inline constexpr const char OutputFolder[] = "edtOutputFolder";
inline constexpr const char ExistingMp3[] = "cbxExistingMp3";
inline constexpr const char CoverFromFolder[] = "cbxCoverFromFolder";
inline constexpr const char Prune[] = "cbxPrune";
inline constexpr const char CopyMp3[] = "copy-mp3";
inline constexpr const char DeletePermanently[] = "cbxOptionDeletePermanently";
inline constexpr const char UseDll[] = "chbxUseDLL";

} // namespace EncodeOptionTable
