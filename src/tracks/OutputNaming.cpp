#include "tracks/OutputNaming.h"

#include <QStringList>

namespace OutputNaming {

namespace {

constexpr qsizetype MaxNameBytes = 255;

struct Known
{
    const char *field;
    const char *missing; // the word for a missing tag
};

const Known KnownFields[] = {
    {"artist", "Unknown Artist"}, {"albumartist", "Unknown Artist"}, {"album", "Unknown Album"},
    {"title", nullptr},           {"track", "Unknown Track"},        {"disc", "Unknown Disc"},
    {"year", "Unknown Year"},     {"genre", "Unknown Genre"},        {"name", nullptr},
};

const Known *knownField(const QString &field)
{
    for (const Known &known : KnownFields) {
        if (field == QLatin1String(known.field))
            return &known;
    }
    return nullptr;
}

// Whether a field that is none of the nine can name a tag.
bool isTagName(const QString &field)
{
    if (field.trimmed().isEmpty())
        return false;
    for (const QChar c : field) {
        if (!c.isLetterOrNumber() && !QStringView(u" _-.").contains(c))
            return false;
    }
    return true;
}

// "Unknown Composer" for a missing {composer}, "Unknown Album Artist" for {album artist}.
QString unknownTag(const QString &field)
{
    QString words = field.trimmed();
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i == 0 || words.at(i - 1) == QLatin1Char(' '))
            words[i] = words.at(i).toUpper();
    }
    return QStringLiteral("Unknown ") + words;
}

// A field reference "{name}" or "{name:0N}" split up; width 0: no padding.
struct Reference
{
    QString field;
    int width = 0;
    bool ok = false;
};

Reference parseReference(const QString &inside)
{
    Reference reference;
    const qsizetype colon = inside.indexOf(QLatin1Char(':'));
    reference.field = inside.left(colon).trimmed().toLower();
    if (colon >= 0) {
        const QString format = inside.mid(colon + 1);
        bool ok = false;
        reference.width = format.toInt(&ok);
        if (!ok || !format.startsWith(QLatin1Char('0')) || reference.width < 1 || reference.width > 9)
            return reference;
    }
    reference.ok = true;
    return reference;
}

// The leading digits of "3/12", "03", "2003-05-12"; empty when there are none.
QString leadingNumber(const QString &text, qsizetype most)
{
    qsizetype n = 0;
    while (n < text.size() && n < most && text.at(n).isDigit())
        ++n;
    return text.left(n);
}

QString valueOf(const QString &field, int width, const Fields &fields)
{
    QString value;
    bool number = false;
    if (field == QLatin1String("artist")) {
        value = fields.artist;
    } else if (field == QLatin1String("albumartist")) {
        value = fields.albumArtist.trimmed().isEmpty() ? fields.artist : fields.albumArtist;
    } else if (field == QLatin1String("album")) {
        value = fields.album;
    } else if (field == QLatin1String("title")) {
        value = fields.title.trimmed().isEmpty() ? fields.name : fields.title;
    } else if (field == QLatin1String("track")) {
        value = leadingNumber(fields.track.trimmed(), 9);
        number = true;
    } else if (field == QLatin1String("disc")) {
        value = leadingNumber(fields.disc.trimmed(), 9);
        number = true;
    } else if (field == QLatin1String("year")) {
        value = leadingNumber(fields.year.trimmed(), 4);
        if (value.size() != 4)
            value.clear();
        number = true;
    } else if (field == QLatin1String("genre")) {
        value = fields.genre;
    } else if (field == QLatin1String("name")) {
        value = fields.name;
    } else {
        value = fields.tags.value(field.toUpper());
        // With a width, a tag that starts with a number is that number ({bpm:03}).
        const QString digits = leadingNumber(value.trimmed(), 9);
        if (width > 0 && !digits.isEmpty()) {
            value = digits;
            number = true;
        }
    }
    value = value.trimmed();
    if (value.isEmpty()) {
        const Known *known = knownField(field);
        if (!known)
            return unknownTag(field);
        return known->missing ? QString::fromLatin1(known->missing) : QString();
    }
    if (number && width > 0) {
        // "007" stays as it is; "7" with :02 becomes "07".
        const QString digits = QString::number(value.toLongLong());
        return digits.rightJustified(width, QLatin1Char('0'));
    }
    // A "/" or "\" inside a tag is text, not a folder.
    value.replace(QLatin1Char('/'), QLatin1Char('_'));
    value.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return value;
}

// Cuts text to at most bytes of UTF-8, between whole characters.
QString cutToBytes(const QString &text, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        const qsizetype size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (used + size > bytes)
            break;
        used += size;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

} // namespace

QString fieldNames()
{
    QStringList names;
    for (const Known &known : KnownFields)
        names << QString::fromLatin1(known.field);
    return names.join(QStringLiteral(", ")) + QStringLiteral(", or any tag by its name ({composer})");
}

QString patternError(const QString &pattern)
{
    if (pattern.trimmed().isEmpty())
        return QStringLiteral("the pattern is empty");
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('}'))
            return QStringLiteral("a '}' without its '{'");
        if (c != QLatin1Char('{')) {
            ++i;
            continue;
        }
        const qsizetype close = pattern.indexOf(QLatin1Char('}'), i + 1);
        if (close < 0)
            return QStringLiteral("a '{' is not closed");
        const QString inside = pattern.mid(i + 1, close - i - 1);
        const Reference reference = parseReference(inside);
        if (!knownField(reference.field) && !isTagName(reference.field))
            return QStringLiteral("unknown field {%1} (%2)").arg(inside, fieldNames());
        if (!reference.ok)
            return QStringLiteral("bad format in {%1} (a width such as {track:02})").arg(inside);
        i = close + 1;
    }
    return QString();
}

QString safePart(const QString &part)
{
    QString safe = part;
    for (QChar &c : safe) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || QStringView(u"<>:\"/\\|?*").contains(c))
            c = QLatin1Char('_');
    }
    if (safe.startsWith(QLatin1Char('.')))
        safe[0] = QLatin1Char('_');
    for (qsizetype i = safe.size() - 1; i >= 0 && (safe.at(i) == QLatin1Char('.') || safe.at(i) == QLatin1Char(' '));
         --i)
        safe[i] = QLatin1Char('_');
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

QString fitName(const QString &name)
{
    if (name.toUtf8().size() <= MaxNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // An "extension" longer than a few characters is part of the name.
    const QString extension = dot > 0 && name.size() - dot <= 8 ? name.mid(dot) : QString();
    const QString stem = name.left(name.size() - extension.size());
    QString cut = cutToBytes(stem, MaxNameBytes - extension.toUtf8().size());
    // Cutting may leave a trailing space or dot, which is not safe at the end.
    while (cut.endsWith(QLatin1Char(' ')) || cut.endsWith(QLatin1Char('.')))
        cut.chop(1);
    return (cut.isEmpty() ? QStringLiteral("_") : cut) + extension;
}

QString pathFromPattern(const QString &pattern, const Fields &fields)
{
    // The pattern's own "/" separate folders; each part is expanded and made
    // safe on its own, so a field can never climb out of the output folder.
    QStringList parts;
    const QStringList pieces = pattern.split(QLatin1Char('/'));
    for (const QString &piece : pieces) {
        QString expanded;
        qsizetype i = 0;
        while (i < piece.size()) {
            const qsizetype open = piece.indexOf(QLatin1Char('{'), i);
            if (open < 0) {
                expanded += piece.mid(i);
                break;
            }
            expanded += piece.mid(i, open - i);
            const qsizetype close = piece.indexOf(QLatin1Char('}'), open + 1);
            if (close < 0) {
                expanded += piece.mid(open);
                break;
            }
            const Reference reference = parseReference(piece.mid(open + 1, close - open - 1));
            expanded += valueOf(reference.field, reference.width, fields);
            i = close + 1;
        }
        if (!expanded.trimmed().isEmpty())
            parts << fitName(safePart(expanded));
    }
    if (parts.isEmpty())
        parts << safePart(fields.name.trimmed().isEmpty() ? QStringLiteral("Unknown Title") : fields.name);
    parts.last() = fitName(safePart(parts.last() + QStringLiteral(".mp3")));
    return parts.join(QLatin1Char('/'));
}

QString distinctName(const QString &path, const std::function<bool(const QString &path)> &taken)
{
    if (!taken(path))
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString stem = name.left(name.size() - extension.size());
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n) + extension;
        // The number is never cut off: the stem gives way to it.
        const QString candidate = folder + cutToBytes(stem, MaxNameBytes - suffix.toUtf8().size()) + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace OutputNaming
