#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>
#include <vector>

// Windows-style INI text, as batch files use it: "[section]" lines, "key=value"
// lines, CRLF line ends, names matched without regard to letter case, values
// taken verbatim. QSettings' INI dialect does not fit: it unescapes
// backslashes, splits values at commas and percent-encodes keys, which would
// garble the paths these files hold.
class IniText
{
public:
    struct Key
    {
        QString name;
        QString value;
    };
    struct Section
    {
        QString name;
        std::vector<Key> keys;
    };

    // Reads INI text. Each name and value is read as UTF-8 when its bytes are
    // valid UTF-8 and as Latin-1 otherwise, so one stray byte spoils only its
    // own value. Blanks and NUL bytes around lines, names and values are
    // ignored (a file cut short by a crash may hold runs of NUL bytes).
    static IniText parse(const QByteArray &bytes);

    // One line as parse() reads it, for readers that go through a file line
    // by line and keep only what they need: a section's name, or a key's
    // name and value (blanks around them taken off, a value's quotes too).
    struct Line
    {
        enum Kind
        {
            Skipped, // blank, or neither a section nor a key
            Section,
            Key,
        };
        Kind kind = Skipped;
        QByteArrayView name;
        QByteArrayView value;
    };
    // A line without its '\n'; it need not be trimmed.
    static Line readLine(QByteArrayView line);
    // A name or value as parse() decodes it: UTF-8 when valid, Latin-1 otherwise.
    static QString decode(QByteArrayView bytes);
    // Whether every byte is below 0x80 (such bytes decode the same either way).
    static bool isAscii(QByteArrayView bytes);
    // A value read as intValue() reads it; 0 when not a number.
    static qint32 toInt(QStringView text);

    // The first section of that case-folded name; nullptr when none.
    const Section *findFoldedSection(const QString &foldedName) const;
    // The value of the first key of that name in the section; `fallback` when
    // the section or the key is missing.
    static QString value(const Section *section, QStringView key, const QString &fallback);
    // Like value(), read as a whole number: decimal, or hexadecimal after
    // "0x", "0X" or "$"; `fallback` when missing, 0 when not a number.
    static qint32 intValue(const Section *section, QStringView key, qint32 fallback);

    Section &addSection(const QString &name);
    // The text as UTF-8 with CRLF line ends. Values must be writable (see
    // whyNotWritable).
    QByteArray toBytes() const;

    // Why a value cannot be written so that it reads back as it is: a line
    // break would end its line, a NUL byte is taken as a blank, and a lone
    // surrogate has no UTF-8 form. Empty when it can.
    static QString whyNotWritable(QStringView value);

private:
    static const Key *findKey(const Section *section, QStringView key);
    static bool parseInt(QStringView text, qint32 *result);

    std::vector<Section> m_sections;
    QHash<QString, size_t> m_firstSection; // case-folded name -> first section of that name
};
