#include "tracks/TfileInfo.h"

#include "tracks/PathParts.h"

QString mp3NameFor(const QString &inputFileName)
{
    // The name comes from the whole file name: cutting the path first (at the
    // old 260-character limit) would land inside a long folder name and give
    // every file of that folder the same MP3. The base name is cut at 255
    // characters, as the file systems we write to allow. On Windows builds the
    // base name also stops at a forward slash.
    QString baseName = inputFileName;
#ifdef Q_OS_WIN
    baseName = baseName.mid(baseName.lastIndexOf(QLatin1Char('/')) + 1);
#endif
    const qsizetype dot = baseName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        baseName.truncate(dot);
    baseName.truncate(255);
    return baseName + QStringLiteral(".mp3");
}

TfileInfo::TfileInfo() = default;

TfileInfo::TfileInfo(const TfileInfo &other)
    : OutputFileName(other.OutputFileName), OutputPathName(other.OutputPathName), CDID(other.CDID),
      InputFileSize(other.InputFileSize), OutputFileSize(other.OutputFileSize), EncodeBitRate(other.EncodeBitRate),
      EncodeStarted(other.EncodeStarted), Encoding(other.Encoding), m_fullName(other.m_fullName),
      m_inputFileName(other.m_inputFileName), m_inputPathName(other.m_inputPathName),
      m_more(other.m_more ? std::make_unique<More>(*other.m_more) : nullptr), m_fullNameJoined(other.m_fullNameJoined)
{}

TfileInfo &TfileInfo::operator=(const TfileInfo &other)
{
    if (this != &other) {
        TfileInfo copy(other);
        OutputFileName = std::move(copy.OutputFileName);
        OutputPathName = std::move(copy.OutputPathName);
        CDID = std::move(copy.CDID);
        InputFileSize = copy.InputFileSize;
        OutputFileSize = copy.OutputFileSize;
        EncodeBitRate = copy.EncodeBitRate;
        EncodeStarted = copy.EncodeStarted;
        Encoding = copy.Encoding;
        m_fullName = std::move(copy.m_fullName);
        m_inputFileName = std::move(copy.m_inputFileName);
        m_inputPathName = std::move(copy.m_inputPathName);
        m_more = std::move(copy.m_more);
        m_fullNameJoined = copy.m_fullNameJoined;
    }
    return *this;
}

TfileInfo::~TfileInfo() = default;

void TfileInfo::settleFullName()
{
    if (m_fullNameJoined)
        return;
    const QStringView full(m_fullName);
    if (full.size() == m_inputPathName.size() + m_inputFileName.size() && full.startsWith(m_inputPathName) &&
        full.sliced(m_inputPathName.size()) == m_inputFileName) {
        m_fullName = QString();
        m_fullNameJoined = true;
    }
}

void TfileInfo::setFullName(const QString &fullName)
{
    m_fullName = fullName;
    m_fullNameJoined = false;
    settleFullName();
}

void TfileInfo::setInputFileName(const QString &name)
{
    // The path as added stays what it was: it is kept apart before the name changes.
    if (m_fullNameJoined)
        m_fullName = FullName();
    m_fullNameJoined = false;
    m_inputFileName = name;
    settleFullName();
}

void TfileInfo::setInputPathName(const QString &folder)
{
    if (m_fullNameJoined)
        m_fullName = FullName();
    m_fullNameJoined = false;
    m_inputPathName = folder;
    settleFullName();
}

TfileInfo::More &TfileInfo::more()
{
    if (!m_more)
        m_more = std::make_unique<More>();
    return *m_more;
}

void TfileInfo::setStartTime(const QString &time)
{
    more().startTime = time;
}

void TfileInfo::setEndTime(const QString &time)
{
    more().endTime = time;
}

void TfileInfo::setInputTags(const QString &title, const QString &artist)
{
    More &m = more();
    m.inputTitle = title;
    m.inputArtist = artist;
    m.inputTagsRead = true;
}

QString TfileInfo::outputPath() const
{
    return OutputPathName + (OutputFileName.isEmpty() ? mp3NameFor(m_inputFileName) : OutputFileName);
}

TrackPtr MakeTrackFromFile(const QString &path)
{
    auto track = std::make_unique<TfileInfo>();
    const qsizetype folderLength = folderPartLength(path);
    track->m_inputFileName = path.mid(folderLength);
    track->m_inputPathName = path.left(folderLength);
    track->OutputFileName = mp3NameFor(track->m_inputFileName);
    track->OutputPathName = track->m_inputPathName;
    track->EncodeStarted = false;
    track->EncodeBitRate = TfileInfo::DefaultBitRate;
    return track;
}
