#include "tracks/IniText.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <cstring>

namespace {

bool hasOuterBlank(const QString &value)
{
    return !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
}

template <typename Text>
bool isQuoted(Text value)
{
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

// Blanks around lines, names and values; NUL counts as one, since a file cut
// short by a crash may hold runs of NUL bytes where text was.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\0';
}

QByteArrayView trimmed(QByteArrayView bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.sliced(begin, end - begin);
}

// Where a byte first is; -1 if nowhere. memchr is several times faster than
// QByteArrayView::indexOf on the short lines of a batch file, read by the million.
qsizetype indexOf(QByteArrayView bytes, char c)
{
    if (bytes.isEmpty())
        return -1;
    const void *found = std::memchr(bytes.data(), c, size_t(bytes.size()));
    return found ? static_cast<const char *>(found) - bytes.data() : -1;
}

} // namespace

// Eight bytes at a time: every value of a batch file passes here.
bool IniText::isAscii(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; p < end; ++p) {
        if (uchar(*p) >= 0x80)
            return false;
    }
    return true;
}

// UTF-8 when the bytes are valid UTF-8, Latin-1 otherwise: files written in
// an 8-bit code page read as such, one value at a time.
QString IniText::decode(QByteArrayView bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    // A byte-order mark inside a value is part of the value.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

IniText::Line IniText::readLine(QByteArrayView bytes)
{
    Line read;
    const QByteArrayView line = trimmed(bytes);
    if (line.isEmpty())
        return read;
    if (line.front() == '[') {
        const qsizetype close = indexOf(line, ']');
        read.kind = Line::Section;
        read.name = trimmed(close < 0 ? line.sliced(1) : line.sliced(1, close - 1));
        return read;
    }
    const qsizetype equals = indexOf(line, '=');
    if (equals < 0)
        return read;
    QByteArrayView value = trimmed(line.sliced(equals + 1));
    if (isQuoted(value))
        value = value.sliced(1, value.size() - 2);
    read.kind = Line::Key;
    read.name = trimmed(line.first(equals));
    read.value = value;
    return read;
}

IniText IniText::parse(const QByteArray &bytes)
{
    IniText ini;
    QByteArrayView all(bytes);
    if (all.startsWith("\xEF\xBB\xBF"))
        all = all.sliced(3);

    Section *section = nullptr;
    // Key names repeat in every section; sharing one copy of each saves an
    // allocation per line in files of many tracks.
    std::vector<std::pair<QByteArray, QString>> knownNames;
    const auto keyName = [&knownNames](QByteArrayView name) {
        for (const auto &known : knownNames) {
            if (known.first == name)
                return known.second;
        }
        QString made = decode(name);
        if (knownNames.size() < 32)
            knownNames.emplace_back(name.toByteArray(), made);
        return made;
    };
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        const Line line = readLine(all.sliced(start, end - start));
        start = end + 1;
        if (line.kind == Line::Section) {
            section = &ini.addSection(decode(line.name));
            section->keys.reserve(8); // a batch file's seven keys in one allocation
        } else if (line.kind == Line::Key && section) {
            section->keys.push_back({keyName(line.name), decode(line.value)});
        }
    }
    return ini;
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
    return k ? toInt(k->value) : fallback;
}

qint32 IniText::toInt(QStringView text)
{
    qint32 result = 0;
    return parseInt(text, &result) ? result : 0;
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

QString IniText::whyNotWritable(QStringView value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return QStringLiteral("a line break");
        if (c.isNull())
            return QStringLiteral("a NUL character");
        if (c.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return QStringLiteral("a character that cannot be written as UTF-8");
    }
    return {};
}
