#pragma once

// Conversions between Qt's texts and TagLib's, for the reader and the writer.
#include <QByteArray>
#include <QString>

#include <taglib/tiostream.h>
#include <taglib/tstring.h>

#include <string>

namespace TagLibText {

QString toQString(const TagLib::String &text);
TagLib::String toTagLib(const QString &text);

// The code page a system wrote its text in before UTF-8: Windows for RIFF
// INFO fields, the classic Mac OS for AIFF text chunks.
enum class LegacyText
{
    Windows1252,
    MacRoman,
};

// Text bytes of unknown encoding (RIFF INFO fields, AIFF text chunks): up to the
// first NUL, as UTF-8 when they are valid UTF-8, otherwise in the legacy code
// page given, trimmed.
QString decodeLooseText(const QByteArray &bytes, LegacyText legacy);

// A path in the form TagLib opens files by, kept alive as long as this object.
class FileName
{
public:
    explicit FileName(const QString &path);
    operator TagLib::FileName() const;

private:
#ifdef _WIN32
    std::wstring m_name;
#else
    QByteArray m_name;
#endif
};

} // namespace TagLibText
