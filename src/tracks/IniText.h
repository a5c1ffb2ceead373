#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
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

    // Reads INI text: UTF-8 when it is valid UTF-8, otherwise Latin-1.
    static IniText parse(const QByteArray &bytes);

    int sectionCount() const { return int(m_sections.size()); }
    // The names of every section, in file order, duplicates included.
    QStringList sectionNames() const;
    // The first section of that name, letter case ignored; nullptr when none.
    const Section *findSection(const QString &name) const;
    // findSection for a name already in case-folded form.
    const Section *findFoldedSection(const QString &foldedName) const;
    // The value of the first key of that name in the section; `fallback` when
    // the section or the key is missing.
    static QString value(const Section *section, QStringView key, const QString &fallback);
    // Like value(), read as a whole number: decimal, or hexadecimal after
    // "0x", "0X" or "$"; `fallback` when missing, 0 when not a number.
    static qint32 intValue(const Section *section, QStringView key, qint32 fallback);

    QString value(const QString &section, const QString &key, const QString &fallback) const
    {
        return value(findSection(section), key, fallback);
    }
    qint32 intValue(const QString &section, const QString &key, qint32 fallback) const
    {
        return intValue(findSection(section), key, fallback);
    }

    Section &addSection(const QString &name);
    QByteArray toBytes() const;

    // Reads a whole number the way batch files write and accept them; false when it is not one.
    static bool parseInt(QStringView text, qint32 *result);

private:
    static const Key *findKey(const Section *section, QStringView key);

    std::vector<Section> m_sections;
    QHash<QString, size_t> m_firstSection; // case-folded name -> first section of that name
};
