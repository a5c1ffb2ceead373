#pragma once

#include <QString>
#include <memory>

// One track: where its input is, where its MP3 goes, at which bit rate, and
// what the encoder has done with it. Records are owned by the list that holds
// them; they move between lists as std::unique_ptr.
class TfileInfo
{
public:
    // The bit rate of a new track, of the window's bit-rate box before any
    // stored setting, and of the command line without -b.
    static constexpr qint32 DefaultBitRate = 128;

    virtual ~TfileInfo() = default;

    QString FullName; // the path as added; the list entry's text, never changed
    QString InputFileName;
    QString InputPathName;
    qint32 InputFileSize = 0;
    QString OutputFileName;
    QString OutputPathName;
    qint32 OutputFileSize = 0;
    QString CDID;
    bool EncodeStarted = false;
    bool Encoding = false;
    QString StartTime;
    QString EndTime;
    qint32 EncodeBitRate = DefaultBitRate;

    // The input's own title and artist (empty when it has none), read once with
    // its facts when the track is first shown; batch files do not keep them.
    QString InputTitle;
    QString InputArtist;
    bool InputTagsRead = false;
};

using TrackPtr = std::unique_ptr<TfileInfo>;

// Fills a new record from a path; the file itself is not examined.
TrackPtr MakeTrackFromFile(const QString &path);
