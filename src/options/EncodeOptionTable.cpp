#include "options/EncodeOptionTable.h"

#include <QThread>

#include <algorithm>
#include <cmath>

namespace EncodeOptionTable {

namespace {

// One per core at first; twice the cores at most, for encodes that wait on slow disks.
int coreCount()
{
    return std::max(1, QThread::idealThreadCount());
}

Setting checkBox(const char *name, Place place, const char *caption, const char *hint, bool checked)
{
    Setting s;
    s.name = name;
    s.kind = Kind::Check;
    s.place = place;
    s.caption = caption;
    s.hint = hint;
    s.defaultValue = checked;
    s.stored = Stored::Checked;
    s.storedProperty = "Checked";
    s.commandLineTakesStored = true;
    return s;
}

// A box of the "Blade" page that stands for an encoder option.
Setting optionBox(const char *name, Place place, const char *caption, const char *hint, bool checked,
                  TBladeOption option)
{
    Setting s = checkBox(name, place, caption, hint, checked);
    s.option = option;
    s.get = [option](const EncodeChoices &c) { return QVariant(c.bladeOptions.contains(option)); };
    s.set = [option](EncodeChoices &c, const QVariant &v) {
        const quint16 bit = quint16(1u << option);
        c.bladeOptions = BladeOptionSet::fromBits(v.toBool() ? quint16(c.bladeOptions.bits() | bit)
                                                             : quint16(c.bladeOptions.bits() & ~bit));
    };
    return s;
}

// A box the window keeps for its store but that changes no encode.
Setting inertBox(const char *name, Place place, const char *caption, const char *hint, bool checked, bool enabled)
{
    Setting s = checkBox(name, place, caption, hint, checked);
    s.enabled = enabled;
    s.commandLineTakesStored = false;
    return s;
}

Setting withSwitch(Setting s, const char *shortSwitch, const char *longSwitch, const char *valueName, const char *help)
{
    s.shortSwitch = shortSwitch;
    s.longSwitch = longSwitch;
    s.valueName = valueName;
    s.help = help;
    return s;
}

QList<Setting> makeSettings()
{
    using Mode = EncodeQuality::Mode;
    QList<Setting> list;

    // The details panel's bit rate: each track's own; on the command line
    // the rate of every track.
    {
        Setting s;
        s.name = BitRate;
        s.kind = Kind::Number;
        s.place = Place::DetailsPanel;
        s.caption = "Bit Rate";
        s.defaultValue = int(EncodeQuality::DefaultBitRate);
        s.minimum = EncodeQuality::MinBitRate;
        s.maximum = EncodeQuality::MaxBitRate;
        s.unit = "kbit/s";
        s.stored = Stored::Text;
        s.storedProperty = "Text";
        s.commandLineTakesStored = true;
        s.valueNoun = "bit rate";
        s.selectsMode = Mode::Cbr;
        s.get = [](const EncodeChoices &c) { return QVariant(c.bitRate); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.bitRate = v.toInt(); };
        list << withSwitch(s, "b", "bitrate", "KBITS", "constant bit rate (CBR) in kbit/s (%1 to %2)");
    }

    // The "Quality" group: how the bits are spent. The mode has no switch of
    // its own: -b, -V and --abr each choose theirs.
    {
        Setting s;
        s.name = QualityMode;
        s.kind = Kind::Choice;
        s.place = Place::Quality;
        s.caption = "Mode:";
        s.hint = "How The MP3s Spend Their Bits";
        s.defaultValue = int(Mode::Cbr);
        // In EncodeQuality::Mode's order, the index stored.
        s.choiceCaptions = {QStringLiteral("Constant Bit Rate (CBR)"), QStringLiteral("Average Bit Rate (ABR)"),
                            QStringLiteral("Variable Bit Rate (VBR)")};
        s.choiceWords = {QStringLiteral("cbr"), QStringLiteral("abr"), QStringLiteral("vbr")};
        s.stored = Stored::Number;
        s.storedProperty = "CurrentIndex";
        s.commandLineTakesStored = true;
        s.get = [](const EncodeChoices &c) { return QVariant(int(c.quality.mode)); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.quality.mode = EncodeQuality::Mode(v.toInt()); };
        list << s;
    }
    {
        Setting s;
        s.name = VbrQuality;
        s.kind = Kind::Decimal;
        s.place = Place::Quality;
        s.caption = "VBR Quality (-V):";
        s.hint = "VBR Quality: 0 Best, 9.999 Smallest";
        s.defaultValue = EncodeQuality().vbrQuality;
        s.minimum = EncodeQuality::MinVbrQuality;
        s.maximum = EncodeQuality::MaxVbrQuality;
        s.decimals = 3;
        s.stored = Stored::Text;
        s.storedProperty = "Value";
        s.commandLineTakesStored = true;
        s.valueNoun = "VBR quality";
        s.rangeNote = ", 0 is best";
        s.selectsMode = Mode::Vbr;
        s.get = [](const EncodeChoices &c) { return QVariant(c.quality.vbrQuality); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.quality.vbrQuality = v.toDouble(); };
        list << withSwitch(s, "V", nullptr, "Q",
                           "variable bit rate (VBR) at quality Q, as lame's -V: %1 (best, largest) to %2 "
                           "(smallest), fractions allowed (-V 4.5); most listeners take -V 2 or -V 0");
    }
    {
        Setting s;
        s.name = AbrBitRate;
        s.kind = Kind::Number;
        s.place = Place::Quality;
        s.caption = "ABR Bit Rate:";
        s.hint = "Average Bit Rate Of The MP3s";
        s.defaultValue = int(EncodeQuality().abrBitRate);
        s.minimum = EncodeQuality::MinBitRate;
        s.maximum = EncodeQuality::MaxBitRate;
        s.unit = "kbit/s";
        s.stored = Stored::Number;
        s.storedProperty = "Value";
        s.commandLineTakesStored = true;
        s.valueNoun = "average bit rate";
        s.selectsMode = Mode::Abr;
        s.get = [](const EncodeChoices &c) { return QVariant(int(c.quality.abrBitRate)); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.quality.abrBitRate = quint16(v.toInt()); };
        list << withSwitch(s, nullptr, "abr", "KBITS",
                           "average bit rate (ABR) of KBITS kbit/s (%1 to %2). -b, -V and --abr choose one of "
                           "the three; without any, the stored choice of the window's Blade page holds (constant "
                           "bit rate at first)");
    }
    {
        Setting s =
            checkBox(ReplayGain, Place::Quality, "ReplayGain", "Tag Each MP3 With Its Measured ReplayGain", false);
        s.get = [](const EncodeChoices &c) { return QVariant(c.quality.replayGain); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.quality.replayGain = v.toBool(); };
        list << withSwitch(s, nullptr, "replaygain", nullptr,
                           "Measure each track's ReplayGain while it is encoded and write its gain and peak into "
                           "the MP3 (LAME tag, and ID3v2 TXXX frames REPLAYGAIN_TRACK_GAIN and "
                           "REPLAYGAIN_TRACK_PEAK) (\"ReplayGain\").");
    }

    {
        Setting s = checkBox(
            AlbumGain, Place::Quality, "Album Gain",
            "Tag Each MP3 With Its Album's Gain Too|An album: the tracks of one folder with one album tag", false);
        s.get = [](const EncodeChoices &c) { return QVariant(c.quality.albumGain); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.quality.albumGain = v.toBool(); };
        list << withSwitch(s, nullptr, "album-gain", nullptr,
                           "Also write each album's ReplayGain 2.0 gain and peak (REPLAYGAIN_ALBUM_GAIN and "
                           "REPLAYGAIN_ALBUM_PEAK) once its last track of the run is encoded; an album is the tracks "
                           "of one folder that share an album tag, or a folder without album tags (\"Album Gain\").");
    }
    {
        Setting s;
        s.name = StereoMode;
        s.kind = Kind::Choice;
        s.place = Place::Quality;
        s.caption = "Stereo:";
        s.hint = "How Two Channels Are Coded";
        // In EncodeQuality::StereoMode's order, the index stored.
        s.choiceCaptions = {QStringLiteral("Stereo (Each Channel Apart)"), QStringLiteral("Joint Stereo")};
        s.choiceWords = {QStringLiteral("s"), QStringLiteral("j")};
        s.defaultValue = int(EncodeQuality::StereoMode::JointStereo);
        s.stored = Stored::Number;
        s.storedProperty = "CurrentIndex";
        s.commandLineTakesStored = true;
        s.valueNoun = "stereo mode";
        s.get = [](const EncodeChoices &c) { return QVariant(int(c.quality.stereoMode)); };
        s.set = [](EncodeChoices &c, const QVariant &v) {
            c.quality.stereoMode = EncodeQuality::StereoMode(v.toInt());
        };
        list << withSwitch(s, "m", nullptr, nullptr,
                           "how two channels are coded, as the lame command's -m: j joint stereo (the default), s "
                           "stereo, each channel apart; a mono input or --mono gives a mono MP3 either way");
    }

    // The "Run" group: choices for every track of a run.
    {
        Setting s;
        s.name = EncodeAtOnce;
        s.kind = Kind::Number;
        s.place = Place::Run;
        s.caption = "Encode At Once:";
        s.hint = "Number Of Tracks Encoded At The Same Time";
        s.defaultValue = coreCount();
        s.minimum = 1;
        s.maximum = 2 * coreCount();
        s.stored = Stored::Number;
        s.storedProperty = "Value";
        s.commandLineTakesStored = true;
        s.valueNoun = "number of jobs";
        s.get = [](const EncodeChoices &c) { return QVariant(c.encodeAtOnce); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.encodeAtOnce = v.toInt(); };
        list << withSwitch(s, "j", "jobs", "N", "tracks encoded at once (%1 to %2; \"Encode At Once\")");
    }
    {
        Setting s;
        s.name = OutputFolder;
        s.kind = Kind::Folder;
        s.place = Place::Run;
        s.caption = "Output Folder:";
        s.hint = "Writes Every MP3 Below This Folder|A dropped folder's tracks keep their tree";
        s.defaultValue = QString();
        s.stored = Stored::Text;
        s.storedProperty = "Text";
        s.valueNoun = "output folder";
        s.get = [](const EncodeChoices &c) { return QVariant(c.outputFolder); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.outputFolder = v.toString(); };
        list << withSwitch(s, "o", "output-dir", "DIR",
                           "write the MP3s below this existing folder: a FILE's MP3 into DIR itself, the MP3 of "
                           "FOLDER/a/b/x.flac as DIR/FOLDER/a/b/x.mp3 (folders are made as needed)");
    }
    {
        Setting s;
        s.name = NamePattern;
        s.kind = Kind::Text;
        s.place = Place::Run;
        s.caption = "Name Pattern:";
        s.hint = "Names Each MP3 From Its Tags|Unless its MP3 File was renamed";
        s.defaultValue = QString();
        s.placeholder = "{artist}/{album}/{track:02} - {title}";
        s.stored = Stored::Text;
        s.storedProperty = "Text";
        s.get = [](const EncodeChoices &c) { return QVariant(c.namePattern); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.namePattern = v.toString(); };
        list << withSwitch(
            s, nullptr, "pattern", "TEXT",
            "Name each MP3 from its input's tags, relative to --output-dir (or to the input's folder without "
            "it), e.g. \"{artist}/{album}/{track:02} - {title}\" (the fields are listed below). {name} is the "
            "input's file name, {track:02} pads a number to two digits. A missing title gives the file name, "
            "other missing tags \"Unknown Artist\", \"Unknown Album\", ...; characters file systems refuse "
            "become \"_\", names longer than 255 bytes are shortened, and two tracks of the run that would get "
            "one name are told apart as \"x (2).mp3\".");
    }
    {
        Setting s;
        s.name = ExistingMp3;
        s.kind = Kind::Choice;
        s.place = Place::Run;
        s.caption = "Existing MP3:";
        s.hint = "What Becomes Of A Track Whose MP3 Exists|Never a file other than its own MP3";
        // In ExistingMp3Policy's order, the index stored.
        s.choiceCaptions = {QStringLiteral("Replace It"), QStringLiteral("Skip The Track"),
                            QStringLiteral("Rename The New MP3"), QStringLiteral("Update If The Input Changed")};
        s.choiceWords = {QStringLiteral("replace"), QStringLiteral("skip"), QStringLiteral("rename"),
                         QStringLiteral("update")};
        s.defaultValue = int(ExistingMp3Policy::Replace);
        // Never an MP3 that was there before a command replaced unless asked for.
        s.commandLineDefault = int(ExistingMp3Policy::Skip);
        s.stored = Stored::Number;
        s.storedProperty = "CurrentIndex";
        s.get = [](const EncodeChoices &c) { return QVariant(int(c.existing)); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.existing = ExistingMp3Policy(v.toInt()); };
        list << withSwitch(
            s, nullptr, "existing", nullptr,
            "What becomes of a track whose MP3 exists when the track starts. skip (the default): it is not "
            "encoded, its input and that MP3 stay as they are, and a line \"skipped: INPUT: MP3 exists\" says "
            "so; a skipped track does not make the exit status non-zero. replace: the MP3 is replaced once the "
            "new one is complete. rename: the new MP3 is written as \"NAME (2).mp3\" (or (3), ...), the first "
            "name that is free and not an MP3 of this run, which its \"encoded:\" line names. update: only an "
            "input that changed since its MP3 was made is encoded again (its MP3 replaced); the others are "
            "skipped with \"skipped: INPUT: MP3 is up to date\". replace and update never replace a file that "
            "is not an MP3, nor an MP3 made from another input; another program's MP3 is replaced only by "
            "replace.");
    }
    {
        Setting s =
            checkBox(Prune, Place::Run, "Remove MP3s Whose Input Is Gone",
                     "Keep The Output Folder A Mirror|Update runs: MP3s whose input is gone go to the Trash", false);
        s.commandLineTakesStored = false;
        s.get = [](const EncodeChoices &c) { return QVariant(c.prune); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.prune = v.toBool(); };
        list << withSwitch(
            s, nullptr, "prune", nullptr,
            "Keep OUT a mirror of the FOLDERs (needs --output-dir and --existing update): before the tracks, each "
            "MP3 below OUT that this program made from an input of one of the FOLDERs (its record says so) and "
            "whose input is gone is moved to the Trash (deleted at once with --no-trash), and the folders that "
            "leaves empty are removed; a line \"removed: MP3\" (with --dry-run \"would remove: MP3\") names "
            "each. Never removed: an MP3 whose input was deleted after its encode (it is that audio's only copy), "
            "another program's MP3, or one made from a folder not given. Not with --shard: run it once without.");
    }
    {
        Setting s = checkBox(CoverFromFolder, Place::Run, "Cover From Folder",
                             "Covers From Folder Images|cover.jpg, folder.jpg or front.jpg beside the input", false);
        s.commandLineTakesStored = false;
        s.get = [](const EncodeChoices &c) { return QVariant(c.coverFromFolder); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.coverFromFolder = v.toBool(); };
        list << withSwitch(s, nullptr, "cover", nullptr,
                           "an input without an embedded picture takes its folder's cover.jpg, folder.jpg, "
                           "front.jpg, cover.png, folder.png or front.png (letter case ignored) as its MP3's front "
                           "cover; that image is also copied into the MP3's folder when it is another folder and "
                           "has no file of that name (a file there is never replaced)");
    }

    // The command line's own: what it does with a run rather than how it encodes.
    {
        Setting s;
        s.name = "dry-run";
        s.kind = Kind::Check;
        s.defaultValue = false;
        s.get = [](const EncodeChoices &c) { return QVariant(c.dryRun); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.dryRun = v.toBool(); };
        list << withSwitch(s, nullptr, "dry-run", nullptr,
                           "Write nothing (no MP3, no folder): print what a run would do, one line per track, "
                           "\"would encode: INPUT -> MP3\", \"would skip: INPUT: REASON\" and \"would fail: "
                           "INPUT: REASON\" (on the error output).");
    }
    {
        Setting s;
        s.name = CopyMp3;
        s.kind = Kind::Check;
        s.defaultValue = false;
        s.get = [](const EncodeChoices &c) { return QVariant(c.copyMp3); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.copyMp3 = v.toBool(); };
        list << withSwitch(
            s, nullptr, "copy-mp3", nullptr,
            "Copy the MP3s found in the FOLDERs unchanged into OUT's tree (needs --output-dir), each after the "
            "tracks, with its file time, under the rules of --existing (a copy holding the same bytes is up to "
            "date; an MP3 encoded from another input is never replaced): \"copied: MP3 -> COPY\", with --dry-run "
            "\"would copy: MP3 -> COPY\". With --pattern they keep their folders below OUT all the same.");
    }
    {
        Setting s;
        s.name = "shard";
        s.kind = Kind::Text;
        s.defaultValue = QString();
        s.get = [](const EncodeChoices &c) { return QVariant(c.shard); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.shard = v.toString(); };
        list << withSwitch(s, nullptr, "shard", "K/N",
                           "Encode only share K of N (1 <= K <= N) of the inputs, for N machines that each run the "
                           "same command with their own K. The inputs, in the order of their paths, are cut into N "
                           "runs of about equal bytes, so every machine agrees, each input is in exactly one share "
                           "and the shares are balanced by size.");
    }

    {
        Setting s;
        s.name = "verbose";
        s.kind = Kind::Check;
        s.defaultValue = false;
        s.get = [](const EncodeChoices &c) { return QVariant(c.verbose); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.verbose = v.toBool(); };
        list << withSwitch(s, "v", "verbose", nullptr,
                           "Name each file of a folder that was passed over because its name is not that of audio "
                           "the encoder reads (\"passed over: FILE\", on the error output); without it the closing "
                           "line only counts them by kind.");
    }
    {
        Setting s;
        s.name = "watch";
        s.kind = Kind::Check;
        s.defaultValue = false;
        s.get = [](const EncodeChoices &c) { return QVariant(c.watch); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.watch = v.toBool(); };
        list << withSwitch(s, nullptr, "watch", nullptr,
                           "After the run, keep watching the folders among FILE (not single files or batch files), "
                           "and the folders made below them: an audio file that arrives or changes there is encoded "
                           "as the run's tracks are (the same options and --existing rule: an unchanged file whose "
                           "MP3 exists is skipped) once it is finished, not modified for a few seconds and open for "
                           "writing nowhere. \"watching: N folders\" says when it begins; SIGINT or SIGTERM ends it "
                           "(status 130). Not with --dry-run or --shard.");
    }

    // The "Blade" page's boxes, top to bottom. Hide, Minimize, Clear Copy and
    // Use DLL have no encoder option; "Clear Orig" sets the original flag, as
    // its hint says.
    list << withSwitch(optionBox("cbxOptionDeleteAfter", Place::BladeOptions, "Delete Wave After Encode",
                                 "Options For BladeEnc", false, boDeleteAfter),
                       nullptr, "delete-after", nullptr,
                       "Move each input to the Trash once its MP3 holds all of its audio (an input whose volume has "
                       "no usable Trash is kept; see --no-trash).");
    {
        Setting s = checkBox(DeletePermanently, Place::BladeOptions, "Delete Permanently (No Trash)",
                             "Delete inputs at once instead of moving them to the Trash", false);
        s.switchNegates = true;
        s.get = [](const EncodeChoices &c) { return QVariant(c.deletePermanently); };
        s.set = [](EncodeChoices &c, const QVariant &v) { c.deletePermanently = v.toBool(); };
        list << withSwitch(s, nullptr, "trash", nullptr,
                           "With --delete-after, move each input to the Trash (the default) or, with --no-trash, "
                           "delete it at once (\"Delete Permanently (No Trash)\").");
    }
    {
        Setting s = optionBox("cbxOptionQuitBladeAfter", Place::BladeOptions, "Quit Blade After Encoding",
                              "Quite Encode After Files Is Encoderd", true, boQuitAfter);
        s.enabled = false;
        list << s;
    }
    list << inertBox("chbxHideEncoderWindow", Place::BladeOptions, "Hide Encoder Window",
                     "Hide The Encoder Window (Realtime)", true, false);
    list << inertBox("chbxMinEncoderWin", Place::BladeOptions, "Minimize Encoder Window",
                     "Min/Maximize The Encoder Window (Realtime)", true, false);
    list << withSwitch(optionBox("chbxCheckOverWrite", Place::BladeOptions, "Check For File OverWrite",
                                 "Check to see is mp3 file exists already", false, boAllowOverWrite),
                       nullptr, "check-overwrite", nullptr,
                       "Kept for the stored setting \"Check For File OverWrite\"; it changes nothing: an older MP3 "
                       "is never removed first, only replaced once the new one is complete, and --existing "
                       "decides whether it is replaced at all.");
    list << inertBox(UseDll, Place::BladeOptions, "Use DLL", "Use BladeEnc DLL", true, false);
    list << withSwitch(optionBox("cbxFlagSetCopyRight", Place::BladeFlags, "Set Copyright", "Set MP3 Copyright Flag",
                                 false, boCopyRight),
                       nullptr, "copyright", nullptr, "Set the MP3 copyright flag (\"Set Copyright\").");
    list << withSwitch(
        optionBox("cbxFlagSetPrivate", Place::BladeFlags, "Set Private", "Set MP3 Private Flag", false, boPrivate),
        nullptr, "private", nullptr, "Set the MP3 private flag (\"Set Private\").");
    list << withSwitch(
        optionBox("cbxOptionMono", Place::BladeFlags, "Mono Output", "Set MP3 Mono Output Flag", false, boMono),
        nullptr, "mono", nullptr, "Mono MP3 (\"Mono Output\").");
    list << inertBox("cbxFlagClearCopy", Place::BladeFlags, "Clear Copy", "Set MP3 Copy Flag", false, true);
    list << withSwitch(
        optionBox("cbxFlagClearOrig", Place::BladeFlags, "Clear Orig", "Set MP3 Original Flag", false, boOriginal),
        nullptr, "original", nullptr, "Set the MP3 original flag (\"Clear Orig\").");
    list << withSwitch(optionBox("cbxFlagSetCRC", Place::BladeFlags, "Set CRC", "Set MP3 CRC Flag", false, boCRC),
                       nullptr, "crc", nullptr, "Protect the MP3 frames with a CRC (\"Set CRC\").");
    return list;
}

QString number(double value, int decimals)
{
    return decimals == 0 ? QString::number(qint64(std::llround(value))) : QString::number(value, 'g', 6);
}

} // namespace

QString Setting::storedEntry() const
{
    if (stored == Stored::No)
        return QString();
    return QString::fromLatin1(name) + QLatin1Char('.') + QString::fromLatin1(storedProperty);
}

QString Setting::switchText() const
{
    return longSwitch ? QStringLiteral("--") + QString::fromLatin1(longSwitch)
                      : QStringLiteral("-") + QString::fromLatin1(shortSwitch);
}

QString Setting::rangeText() const
{
    switch (kind) {
    case Kind::Number:
    case Kind::Decimal: {
        QString text = QStringLiteral("%1 to %2").arg(number(minimum, decimals), number(maximum, decimals));
        if (unit)
            text += QLatin1Char(' ') + QString::fromLatin1(unit);
        if (rangeNote)
            text += QString::fromLatin1(rangeNote);
        return text;
    }
    case Kind::Choice: {
        if (choiceWords.size() < 2)
            return choiceWords.value(0);
        return choiceWords.mid(0, choiceWords.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") +
               choiceWords.last();
    }
    default:
        return QString();
    }
}

std::optional<QVariant> Setting::valueOfSwitchText(const QString &text) const
{
    bool ok = false;
    switch (kind) {
    case Kind::Number: {
        const int value = text.toInt(&ok);
        if (!ok || value < minimum || value > maximum)
            return std::nullopt;
        return QVariant(value);
    }
    case Kind::Decimal: {
        const double value = text.toDouble(&ok);
        if (!ok || !(value >= minimum && value <= maximum))
            return std::nullopt;
        return QVariant(value);
    }
    case Kind::Choice: {
        const qsizetype index = choiceWords.indexOf(text);
        if (index < 0)
            return std::nullopt;
        return QVariant(int(index));
    }
    case Kind::Check:
        return QVariant(true);
    case Kind::Text:
    case Kind::Folder:
        return QVariant(text);
    }
    return std::nullopt;
}

std::optional<QVariant> Setting::valueOfStoredText(const QString &storedText) const
{
    const QString text = storedText.trimmed();
    if (text.isEmpty() && kind != Kind::Text && kind != Kind::Folder)
        return std::nullopt;
    bool ok = false;
    switch (kind) {
    case Kind::Check:
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return QVariant(true);
        if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return QVariant(false);
        return std::nullopt;
    case Kind::Choice: {
        // The index the window's list kept; one out of the list is no value.
        const int index = text.toInt(&ok);
        if (!ok || index < 0 || index >= choiceCaptions.size())
            return std::nullopt;
        return QVariant(index);
    }
    case Kind::Number: {
        // The window's spin box clamps what it is given; the command line does too.
        const int value = text.toInt(&ok);
        if (!ok)
            return std::nullopt;
        if (stored == Stored::Number)
            return QVariant(std::clamp(value, int(minimum), int(maximum)));
        return value < minimum || value > maximum ? std::nullopt : std::optional<QVariant>(QVariant(value));
    }
    case Kind::Decimal: {
        const double value = text.toDouble(&ok);
        if (!ok || !(value >= minimum && value <= maximum))
            return std::nullopt;
        return QVariant(value);
    }
    case Kind::Text:
    case Kind::Folder:
        return QVariant(storedText);
    }
    return std::nullopt;
}

QString Setting::badValueMessage(const QString &text) const
{
    const QString what = valueNoun ? QString::fromLatin1(valueNoun) : switchText();
    const QString range = rangeText();
    return range.isEmpty() ? QStringLiteral("bad %1 '%2'").arg(what, text)
                           : QStringLiteral("bad %1 '%2' (%3)").arg(what, text, range);
}

const QList<Setting> &settings()
{
    static const QList<Setting> list = makeSettings();
    return list;
}

const Setting &setting(const char *name)
{
    const QList<Setting> &list = settings();
    const auto found =
        std::find_if(list.begin(), list.end(), [name](const Setting &s) { return qstrcmp(s.name, name) == 0; });
    Q_ASSERT_X(found != list.end(), "EncodeOptionTable::setting", name);
    return *found;
}

EncodeChoices defaultChoices(For use)
{
    EncodeChoices choices;
    for (const Setting &s : settings()) {
        if (!s.set)
            continue;
        const bool own = use == For::CommandLine && s.commandLineDefault.isValid();
        s.set(choices, own ? s.commandLineDefault : s.defaultValue);
    }
    return choices;
}

} // namespace EncodeOptionTable
