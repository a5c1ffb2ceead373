#include "tags/TagLibText.h"

#include <QFile>
#include <QStringDecoder>

#include <taglib/tbytevector.h>

namespace taglibtext {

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

QString decodeLooseText(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray text = nul < 0 ? bytes : bytes.left(nul);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(text);
    if (utf8.hasError())
        decoded = QString::fromLatin1(text);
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

} // namespace taglibtext
