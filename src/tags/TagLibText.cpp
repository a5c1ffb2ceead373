#include "tags/TagLibText.h"

#include <QFile>
#include <QStringDecoder>

#include <taglib/tbytevector.h>

namespace TagLibText {

QString toQString(const TagLib::String &text)
{
    const TagLib::ByteVector utf8 = text.data(TagLib::String::UTF8);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

TagLib::String toTagLib(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return TagLib::String(TagLib::ByteVector(utf8.constData(), unsigned(utf8.size())), TagLib::String::UTF8);
}

namespace {

// The two code pages are written out here because Qt 6.4's QStringDecoder
// knows them only through ICU, which its builds do not always have; without it
// the decoder fails or falls back to Latin-1, which turns Windows' quotes and
// euro sign into C1 control characters.

// Windows-1252 from 0x80 to 0x9F; above that it is Latin-1. The five bytes
// Windows leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map as Latin-1 maps them.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98
};

// Mac OS Roman from 0x80 to 0xFF (Apple's mapping, 0xDB the euro sign as
// since Mac OS 8.5, 0xF0 the Apple logo in the private use area).
constexpr char16_t MacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7, // F8
};

QString decodeLegacy(const QByteArray &text, LegacyText legacy)
{
    QString decoded(text.size(), Qt::Uninitialized);
    QChar *out = decoded.data();
    for (const char c : text) {
        const uchar byte = uchar(c);
        if (byte < 0x80)
            *out++ = QChar(byte);
        else if (legacy == LegacyText::MacRoman)
            *out++ = QChar(MacRomanHigh[byte - 0x80]);
        else
            *out++ = QChar(byte < 0xA0 ? Windows1252High[byte - 0x80] : char16_t(byte));
    }
    return decoded;
}

} // namespace

QString decodeLooseText(const QByteArray &bytes, LegacyText legacy)
{
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray text = nul < 0 ? bytes : bytes.left(nul);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(text);
    if (utf8.hasError())
        decoded = decodeLegacy(text, legacy);
    return decoded.trimmed();
}

FileName::FileName(const QString &path)
#ifdef _WIN32
    : m_name(path.toStdWString())
#else
    : m_name(QFile::encodeName(path))
#endif
{}

FileName::operator TagLib::FileName() const
{
#ifdef _WIN32
    return m_name.c_str();
#else
    return m_name.constData();
#endif
}

} // namespace TagLibText
