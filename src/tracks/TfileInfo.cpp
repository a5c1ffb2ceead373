#include "tracks/TfileInfo.h"

#include "tracks/PathParts.h"

#include <algorithm>

namespace {

// The part of an input's name its MP3 name keeps: up to the last dot, cut at
// 255 characters.
QStringView mp3BaseOf(QStringView inputFileName)
{
#ifdef Q_OS_WIN
    inputFileName = inputFileName.sliced(inputFileName.lastIndexOf(QLatin1Char('/')) + 1);
#endif
    const qsizetype dot = inputFileName.lastIndexOf(QLatin1Char('.'));
    return inputFileName.first(std::min<qsizetype>(dot >= 0 ? dot : inputFileName.size(), 255));
}

template <typename View>
bool matchesMp3Name(View name, QStringView inputFileName)
{
    const QStringView base = mp3BaseOf(inputFileName);
    return name.size() == base.size() + 4 && name.startsWith(base) && name.endsWith(QLatin1String(".mp3"));
}

} // namespace

QString mp3NameFor(const QString &inputFileName)
{
    // The name comes from the whole file name: cutting the path first (at the
    // old 260-character limit) would land inside a long folder name and give
    // every file of that folder the same MP3. The base name is cut at 255
    // characters, as the file systems we write to allow. On Windows builds the
    // base name also stops at a forward slash.
    return mp3BaseOf(inputFileName).toString() + QLatin1String(".mp3");
}

bool isMp3NameFor(QStringView name, QStringView inputFileName)
{
    return matchesMp3Name(name, inputFileName);
}

bool isMp3NameFor(QLatin1StringView name, QStringView inputFileName)
{
    return matchesMp3Name(name, inputFileName);
}

TfileInfo::TfileInfo() = default;

TfileInfo::TfileInfo(const TfileInfo &other)
    : OutputPathName(other.OutputPathName), CDID(other.CDID), InputFileSize(other.InputFileSize),
      OutputFileSize(other.OutputFileSize), EncodeBitRate(other.EncodeBitRate), EncodeStarted(other.EncodeStarted),
      Encoding(other.Encoding), m_fullName(other.m_fullName), m_inputFileName(other.m_inputFileName),
      m_inputPathName(other.m_inputPathName), m_outputFileName(other.m_outputFileName),
      m_times(other.m_times ? std::make_unique<Times>(*other.m_times) : nullptr),
      m_tags(other.m_tags ? std::make_unique<Tags>(*other.m_tags) : nullptr),
      m_notes(other.m_notes ? std::make_unique<Notes>(*other.m_notes) : nullptr),
      m_fullNameJoined(other.m_fullNameJoined), m_outputFileNameDerived(other.m_outputFileNameDerived)
{}

TfileInfo &TfileInfo::operator=(const TfileInfo &other)
{
    if (this != &other) {
        TfileInfo copy(other);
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
        m_outputFileName = std::move(copy.m_outputFileName);
        m_times = std::move(copy.m_times);
        m_tags = std::move(copy.m_tags);
        m_notes = std::move(copy.m_notes);
        m_fullNameJoined = copy.m_fullNameJoined;
        m_outputFileNameDerived = copy.m_outputFileNameDerived;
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

void TfileInfo::settleOutputFileName()
{
    if (!m_outputFileNameDerived && !m_outputFileName.isEmpty() && isMp3NameFor(m_outputFileName, m_inputFileName)) {
        m_outputFileName = QString();
        m_outputFileNameDerived = true;
    }
}

void TfileInfo::setOutputFileName(const QString &name)
{
    m_outputFileName = name;
    m_outputFileNameDerived = false;
    settleOutputFileName();
}

void TfileInfo::keepNamesApart()
{
    if (m_fullNameJoined)
        m_fullName = FullName();
    m_fullNameJoined = false;
    if (m_outputFileNameDerived)
        m_outputFileName = OutputFileName();
    m_outputFileNameDerived = false;
}

void TfileInfo::setInputFileName(const QString &name)
{
    // The path as added and the MP3's name stay what they were.
    keepNamesApart();
    m_inputFileName = name;
    settleFullName();
    settleOutputFileName();
}

void TfileInfo::setInputPathName(const QString &folder)
{
    keepNamesApart();
    m_inputPathName = folder;
    settleFullName();
    settleOutputFileName();
}

TfileInfo::Times &TfileInfo::times()
{
    if (!m_times)
        m_times = std::make_unique<Times>();
    return *m_times;
}

namespace {

// A run stamps its tracks to the second, and short tracks end many to a
// second: equal stamps share one text.
QByteArray sharedTimeText(const QString &time)
{
    thread_local QByteArray last;
    const QByteArray text = time.toUtf8();
    if (text != last)
        last = text;
    return last;
}

} // namespace

void TfileInfo::setStartTime(const QString &time)
{
    times().start = sharedTimeText(time);
}

void TfileInfo::setEndTime(const QString &time)
{
    times().end = sharedTimeText(time);
}

void TfileInfo::setInputTags(const QString &title, const QString &artist)
{
    m_tags = std::make_unique<Tags>(Tags{title, artist});
}

TfileInfo::Notes &TfileInfo::notes()
{
    if (!m_notes)
        m_notes = std::make_unique<Notes>();
    return *m_notes;
}

void TfileInfo::setTreeFolder(const QString &folder)
{
    if (folder.isEmpty() && !m_notes)
        return;
    notes().treeFolder = folder;
}

void TfileInfo::setOutcome(Outcome outcome, const QString &reason)
{
    Notes &n = notes();
    n.outcome = outcome;
    n.outcomeReason = reason;
}

QString TfileInfo::outcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::None:
        break;
    case Outcome::Encoded:
        return QStringLiteral("encoded");
    case Outcome::Skipped:
        return QStringLiteral("skipped");
    case Outcome::Kept:
        return QStringLiteral("kept");
    case Outcome::Failed:
        return QStringLiteral("failed");
    case Outcome::Cancelled:
        return QStringLiteral("cancelled");
    }
    return QString();
}

QString TfileInfo::outputPath() const
{
    return OutputPathName +
           (m_outputFileNameDerived || m_outputFileName.isEmpty() ? mp3NameFor(m_inputFileName) : m_outputFileName);
}

TrackPtr MakeTrackFromFile(const QString &path)
{
    auto track = std::make_unique<TfileInfo>();
    const qsizetype folderLength = folderPartLength(path);
    track->m_inputFileName = path.mid(folderLength);
    // Files added together mostly share a folder: they share its string too
    // (one per thread, as tracks may be made on any).
    thread_local QString lastFolder;
    if (QStringView(path).first(folderLength) != lastFolder)
        lastFolder = path.left(folderLength);
    track->m_inputPathName = lastFolder;
    track->m_outputFileNameDerived = true;
    track->OutputPathName = track->m_inputPathName;
    track->EncodeStarted = false;
    track->EncodeBitRate = TfileInfo::DefaultBitRate;
    return track;
}
