#include "tracks/IniText.h"

#include <QStringDecoder>
#include <QStringView>

namespace {

bool hasOuterBlank(const QString &value)
{
    return !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
}

bool isQuoted(QStringView value)
{
    return value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
           value.back() == value.front();
}

QString decode(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

} // namespace

IniText IniText::parse(const QByteArray &bytes)
{
    IniText ini;
    QString text = decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    Section *section = nullptr;
    // Key names repeat in every section; sharing one copy of each saves an
    // allocation per line in files of many tracks.
    std::vector<QString> knownNames;
    const auto keyName = [&knownNames](QStringView name) {
        for (const QString &known : knownNames) {
            if (known == name)
                return known;
        }
        QString made = name.toString();
        if (knownNames.size() < 32)
            knownNames.push_back(made);
        return made;
    };
    const QStringView all(text);
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = all.size();
        const QStringView line = all.mid(start, end - start).trimmed(); // also drops the carriage return
        start = end + 1;
        if (line.isEmpty())
            continue;
        if (line.front() == QLatin1Char('[')) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            const QStringView name = close < 0 ? line.mid(1) : line.mid(1, close - 1);
            section = &ini.addSection(name.trimmed().toString());
            section->keys.reserve(8); // a batch file's seven keys in one allocation
            continue;
        }
        if (!section)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        QStringView value = line.mid(equals + 1).trimmed();
        if (isQuoted(value))
            value = value.mid(1, value.size() - 2);
        section->keys.push_back({keyName(line.left(equals).trimmed()), value.toString()});
    }
    return ini;
}

QStringList IniText::sectionNames() const
{
    QStringList names;
    names.reserve(qsizetype(m_sections.size()));
    for (const Section &s : m_sections)
        names.append(s.name);
    return names;
}

const IniText::Section *IniText::findSection(const QString &name) const
{
    return findFoldedSection(name.toCaseFolded());
}

const IniText::Section *IniText::findFoldedSection(const QString &foldedName) const
{
    const auto it = m_firstSection.constFind(foldedName);
    return it == m_firstSection.constEnd() ? nullptr : &m_sections[*it];
}

const IniText::Key *IniText::findKey(const Section *section, QStringView key)
{
    if (!section)
        return nullptr;
    for (const Key &k : section->keys) {
        if (k.name.size() == key.size() && QStringView(k.name).compare(key, Qt::CaseInsensitive) == 0)
            return &k;
    }
    return nullptr;
}

QString IniText::value(const Section *section, QStringView key, const QString &fallback)
{
    const Key *k = findKey(section, key);
    return k ? k->value : fallback;
}

bool IniText::parseInt(QStringView input, qint32 *result)
{
    const QStringView text = input.trimmed();
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == QLatin1Char('-') || text[pos] == QLatin1Char('+'))) {
        negative = text[pos] == QLatin1Char('-');
        ++pos;
    }
    int base = 10;
    if (text.mid(pos, 1) == QLatin1String("$")) {
        base = 16;
        pos += 1;
    } else if (text.mid(pos, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        base = 16;
        pos += 2;
    }
    const QStringView digits = text.mid(pos);
    if (digits.isEmpty())
        return false;
    bool ok = false;
    const qulonglong magnitude = digits.toULongLong(&ok, base);
    if (!ok || digits.front() == QLatin1Char('+') || digits.front() == QLatin1Char('-'))
        return false;
    qint64 value;
    if (base == 16) {
        // Hexadecimal numbers are 32-bit patterns: $FFFFFFFF reads as -1.
        if (magnitude > 0xFFFFFFFFull)
            return false;
        value = qint32(quint32(magnitude));
    } else {
        if (magnitude > 0x80000000ull)
            return false;
        value = qint64(magnitude);
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    *result = qint32(value);
    return true;
}

qint32 IniText::intValue(const Section *section, QStringView key, qint32 fallback)
{
    const Key *k = findKey(section, key);
    if (!k)
        return fallback;
    qint32 result = 0;
    return parseInt(k->value, &result) ? result : 0;
}

IniText::Section &IniText::addSection(const QString &name)
{
    const QString folded = name.toCaseFolded();
    if (!m_firstSection.contains(folded))
        m_firstSection.insert(folded, m_sections.size());
    m_sections.push_back({name, {}});
    return m_sections.back();
}

QByteArray IniText::toBytes() const
{
    QString text;
    for (const Section &section : m_sections) {
        text += QLatin1Char('[') + section.name + QStringLiteral("]\r\n");
        for (const Key &key : section.keys) {
            // A value with blanks at either end, or already in quotes, is
            // written in quotes so that reading it back keeps it whole.
            const bool quote = hasOuterBlank(key.value) || isQuoted(key.value);
            text += key.name + QLatin1Char('=');
            text += quote ? QLatin1Char('"') + key.value + QLatin1Char('"') : key.value;
            text += QStringLiteral("\r\n");
        }
    }
    return text.toUtf8();
}
