#pragma once

#include "options/EncodeQuality.h"

#include <QByteArray>
#include <QString>
#include <memory>

// The MP3 name an input's file name gives: "<base>.mp3", the base being the
// name up to its last dot, cut at 255 characters.
QString mp3NameFor(const QString &inputFileName);
// Whether a name is the one mp3NameFor(inputFileName) gives.
bool isMp3NameFor(QStringView name, QStringView inputFileName);
bool isMp3NameFor(QLatin1StringView name, QStringView inputFileName);

class TfileInfo;
using TrackPtr = std::unique_ptr<TfileInfo>;

// One track: where its input is, where its MP3 goes, at which bit rate, and
// what the encoder has done with it. Records are owned by the list that holds
// them; they move between lists as std::unique_ptr.
//
// A batch file may hold millions of tracks, so the record is kept small: the
// path as added is not stored while it is the input's folder and name joined,
// nor the MP3's name while it is the one mp3NameFor() gives the input's name
// (as they nearly always are), and what only some tracks have (the run's
// times, the input's own tags) lives in parts made when first set.
class TfileInfo
{
public:
    // The bit rate of a new track, of the window's bit-rate box before any
    // stored setting, and of the command line without -b.
    static constexpr qint32 DefaultBitRate = EncodeQuality::DefaultBitRate;

    TfileInfo();
    TfileInfo(const TfileInfo &other);
    TfileInfo &operator=(const TfileInfo &other);
    virtual ~TfileInfo();

    // The path as added: the list entry's text. Changing the input's name or
    // folder afterwards does not change it.
    QString FullName() const { return m_fullNameJoined ? m_inputPathName + m_inputFileName : m_fullName; }
    void setFullName(const QString &fullName);
    // FullName() as it is held: the whole of it, or the two parts it joins.
    // Sorting a list of a million entries compares them this way without
    // making one string per comparison.
    struct TextParts
    {
        QStringView first;
        QStringView second;
        qsizetype size() const { return first.size() + second.size(); }
        QChar at(qsizetype i) const { return i < first.size() ? first[i] : second[i - first.size()]; }
    };
    TextParts FullNameParts() const
    {
        return m_fullNameJoined ? TextParts{m_inputPathName, m_inputFileName} : TextParts{m_fullName, {}};
    }
    // Sets the path as added to inputPath(), without storing it again.
    void setFullNameToInputPath()
    {
        m_fullName = QString();
        m_fullNameJoined = true;
    }
    // The input's name and folder (the folder ends with its separator).
    const QString &InputFileName() const { return m_inputFileName; }
    void setInputFileName(const QString &name);
    const QString &InputPathName() const { return m_inputPathName; }
    void setInputPathName(const QString &folder);

    // The MP3's name (with a pattern's folders when one named it); empty for
    // the name outputPath() works out when the track starts.
    QString OutputFileName() const { return m_outputFileNameDerived ? mp3NameFor(m_inputFileName) : m_outputFileName; }
    void setOutputFileName(const QString &name);
    // Sets the MP3's name to mp3NameFor(InputFileName()), without storing it.
    void setOutputFileNameToMp3Name()
    {
        m_outputFileName = QString();
        m_outputFileNameDerived = true;
    }

    // The input as the encoder opens it: its folder and name joined.
    QString inputPath() const { return m_inputPathName + m_inputFileName; }
    // The MP3's path: its folder and name joined. An empty name (a batch file
    // may hold one) stands for mp3NameFor(InputFileName) in that folder.
    QString outputPath() const;

    // When the encoder started and ended the track, as local date and time
    // text; empty before.
    QString StartTime() const { return m_times ? QString::fromUtf8(m_times->start) : QString(); }
    void setStartTime(const QString &time);
    QString EndTime() const { return m_times ? QString::fromUtf8(m_times->end) : QString(); }
    void setEndTime(const QString &time);

    // The input's own title and artist (empty when it has none), read once with
    // its facts when the track is first shown; batch files do not keep them.
    QString InputTitle() const { return m_tags ? m_tags->title : QString(); }
    QString InputArtist() const { return m_tags ? m_tags->artist : QString(); }
    bool InputTagsRead() const { return m_tags != nullptr; }
    void setInputTags(const QString &title, const QString &artist);

    // The input's folder below a folder the user added, that folder's name
    // first ("Music/a/b/"); empty for a file added by itself. An output
    // folder for the run keeps this tree. Batch files do not keep it.
    QString TreeFolder() const { return m_notes ? m_notes->treeFolder : QString(); }
    void setTreeFolder(const QString &folder);
    // The name of the folder the track was found below ("Music" of
    // "Music/a/b/"), or empty.
    QString TreeRootName() const { return TreeFolder().section(QLatin1Char('/'), 0, 0); }

    // What became of the track in its last run, shown in Done.
    enum class Outcome : quint8
    {
        None, // not run yet
        Encoded,
        Skipped,   // its MP3 was there already (the reason says how)
        Kept,      // encoded, its input kept although deleting it was asked for
        Failed,    // the reason is the message
        Cancelled, // stopped part way; no MP3 took its name
    };
    Outcome outcome() const { return m_notes ? m_notes->outcome : Outcome::None; }
    QString outcomeReason() const { return m_notes ? m_notes->outcomeReason : QString(); }
    void setOutcome(Outcome outcome, const QString &reason = QString());
    // "encoded", "skipped", "kept", "failed", "cancelled"; empty for None.
    static QString outcomeText(Outcome outcome);

    QString OutputPathName;
    QString CDID;
    qint32 InputFileSize = 0;
    qint32 OutputFileSize = 0;
    qint32 EncodeBitRate = DefaultBitRate;
    bool EncodeStarted = false;
    bool Encoding = false;

private:
    friend TrackPtr MakeTrackFromFile(const QString &path);

    // What a track has only once it ran: the times as UTF-8, half the
    // memory of a QString's for a list of many finished tracks.
    struct Times
    {
        QByteArray start;
        QByteArray end;
    };
    // What a track has only once it was shown.
    struct Tags
    {
        QString title;
        QString artist;
    };
    // What only tracks added with a folder, or that ran, have.
    struct Notes
    {
        QString treeFolder;
        QString outcomeReason;
        Outcome outcome = Outcome::None;
    };
    Times &times();
    Notes &notes();
    // Drop the stored path as added and MP3 name when the input's folder and
    // name give them.
    void settleFullName();
    void settleOutputFileName();
    // Stores the path as added and the MP3 name as they are before the input's
    // folder or name changes.
    void keepNamesApart();

    QString m_fullName; // only while !m_fullNameJoined
    QString m_inputFileName;
    QString m_inputPathName;
    QString m_outputFileName; // only while !m_outputFileNameDerived
    std::unique_ptr<Times> m_times;
    std::unique_ptr<Tags> m_tags;
    std::unique_ptr<Notes> m_notes;
    bool m_fullNameJoined = true;
    bool m_outputFileNameDerived = false;
};

// Fills a new record from a path; the file itself is not examined.
TrackPtr MakeTrackFromFile(const QString &path);
