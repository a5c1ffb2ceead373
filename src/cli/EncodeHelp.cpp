#include "cli/EncodeHelp.h"

#include "options/EncodeOptionTable.h"
#include "tracks/OutputNaming.h"

#include <QStringList>

namespace {

constexpr int Width = 79;
constexpr int HelpColumn = 26; // where a short switch's help starts on its own line
constexpr int Indent = 6;      // where a help's further lines start

const char Intro[] =
    "Usage: marlisk --encode [options] FILE...\n"
    "\n"
    "Encodes audio files (WAV, AIFF, FLAC, Ogg, ...: known by their content) to MP3 without a window, with the "
    "encoder library and the safety rules of the window. FILE is an audio file, a batch file (.mkb) whose tracks "
    "are encoded, or a folder: the audio files below it, in every subfolder, sorted by path (hidden files and "
    "folders are left out, links are followed, and files whose names are not those of audio, such as pictures "
    "and text, are passed over). Each MP3 goes beside its input (or where the batch file says) unless "
    "--output-dir is given. The main window's stored settings are the defaults of the options below.";

const char Outro[] =
    "It prints \"encoded: INPUT -> MP3\" for each finished track (and \"skipped: INPUT: REASON\") and "
    "\"failed: INPUT: MESSAGE\" on the error output for each failed one; on a terminal the run's progress over all "
    "its tracks is shown as well. A failed track does not stop the others, and no input is deleted unless its MP3 "
    "holds all of its audio: one that is kept for that reason is named in a line \"kept: INPUT: REASON\". With "
    "--delete-after the inputs that go are moved to the Trash (unless --no-trash). No MP3 written in the run is "
    "replaced. At the end one line on the error output sums the run up: \"done: 12 encoded, 3 skipped, 0 kept, "
    "1 failed in 4.2 s\", with --delete-after followed by \", 12 moved to the Trash\" (\", 12 deleted\" with "
    "--no-trash), and by \", 5 passed over (3 .m4a, 2 .wv)\" when files of a folder were passed over by their names "
    "(-v names each) (with --dry-run: \"dry run: 12 would be encoded, 3 skipped, 1 failed in 0.3 s\").\n"
    "\n"
    "Exit status: 0 every track was encoded or skipped; 1 a track or a batch file failed, or the encoder library "
    "could not be loaded; 2 bad options or no FILE; 3 a line could not be written (the output's reader went away, "
    "or its disk is full): the run stopped as on SIGINT; 130 stopped by SIGINT or SIGTERM (the encodes stop after "
    "their current chunk, their inputs are kept).\n"
    "\n"
    "A collection on shared storage can be encoded by several machines at once, for example with GNU parallel:";

// Words of text in lines of at most Width columns, the first starting at
// column `first` (text before it is the caller's), the others at `indent`.
QString wrapped(const QString &text, int first, int indent)
{
    QString result;
    int column = first;
    bool lineStarted = false;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (lineStarted && column + 1 + word.size() > Width) {
            result += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
            lineStarted = false;
        }
        if (lineStarted) {
            result += QLatin1Char(' ');
            ++column;
        }
        result += word;
        column += int(word.size());
        lineStarted = true;
    }
    return result;
}

QString paragraphs(const QString &text)
{
    QStringList out;
    for (const QString &paragraph : text.split(QLatin1Char('\n')))
        out << wrapped(paragraph, 0, 0);
    return out.join(QLatin1Char('\n'));
}

// "  -b, --bitrate KBITS", "  --existing replace|skip|rename|update", "  --crc, --no-crc".
QString switchHead(const EncodeOptionTable::Setting &setting)
{
    QString head = QStringLiteral("  ");
    if (setting.shortSwitch)
        head += QLatin1Char('-') + QString::fromLatin1(setting.shortSwitch);
    if (setting.shortSwitch && setting.longSwitch)
        head += QStringLiteral(", ");
    if (setting.longSwitch)
        head += QStringLiteral("--") + QString::fromLatin1(setting.longSwitch);
    if (setting.kind == EncodeOptionTable::Kind::Choice)
        head += QLatin1Char(' ') + setting.choiceWords.join(QLatin1Char('|'));
    else if (setting.valueName)
        head += QLatin1Char(' ') + QString::fromLatin1(setting.valueName);
    if (setting.hasNoTwin())
        head += QStringLiteral(", --no-") + QString::fromLatin1(setting.longSwitch);
    return head;
}

QString switchEntry(const EncodeOptionTable::Setting &setting)
{
    QString help = QString::fromLatin1(setting.help);
    if (help.contains(QLatin1String("%1")))
        help = help.arg(setting.minimum, 0, 'g', 6).arg(setting.maximum, 0, 'g', 6);
    const QString head = switchHead(setting);
    // A short head and a help that starts on its line; otherwise the help
    // goes below it.
    if (head.size() < HelpColumn - 1)
        return head.leftJustified(HelpColumn) + wrapped(help, HelpColumn, Indent) + QLatin1Char('\n');
    return head + QLatin1Char('\n') + QString(Indent, QLatin1Char(' ')) + wrapped(help, Indent, Indent) +
           QLatin1Char('\n');
}

} // namespace

QString encodeHelpText()
{
    QString text = paragraphs(QString::fromLatin1(Intro)) + QStringLiteral("\n\nOptions:\n");
    for (const EncodeOptionTable::Setting &setting : EncodeOptionTable::settings()) {
        if (setting.hasSwitch() && setting.help)
            text += switchEntry(setting);
    }
    text += QStringLiteral("  -h, --help").leftJustified(HelpColumn) + QStringLiteral("show this text\n\n");
    text += wrapped(QStringLiteral("The fields of --pattern: %1.").arg(OutputNaming::fieldNames()), 0, 0) +
            QStringLiteral("\n\n");
    text += paragraphs(QString::fromLatin1(Outro)) + QLatin1Char('\n');
    text += QStringLiteral("  parallel --jobs 1 --sshlogin host1,host2,host3,host4 \\\n"
                           "      marlisk --encode --shard {}/4 --existing update \\\n"
                           "      -o /shared/mp3 /shared/music ::: 1 2 3 4\n");
    return text;
}
