#pragma once

#include <QHash>
#include <QString>

// The MP3s of one run of the Queue: for each output path, the input whose
// encode wrote it or is writing it. The queue driver asks here before each
// track starts, so that no encode of the run replaces an MP3 another track of
// the same run wrote, and no two encodes write the same file at once.
class RunOutputs
{
public:
    struct Writer
    {
        QString input;
        bool inFlight = false;
        QString path; // the output as written (key() without the folded case)
    };

    // The form two paths are compared in: absolute and clean, the folder
    // through its links when it exists, and letter case folded: on a file
    // system that ignores case (Windows, a FAT or exFAT stick, a Samba share)
    // "Song.mp3" and "song.mp3" are one file, so they count as one output
    // everywhere.
    static QString key(const QString &path);

    // Who wrote or is writing output in this run: nullptr when nobody did, or
    // when the MP3 a finished encode wrote is no longer there (nothing of the
    // run can be lost by writing it again).
    const Writer *writerOf(const QString &output) const;
    // Whether an encode of this run wrote or is writing output, whether or
    // not the file is still there.
    bool contains(const QString &output) const { return m_writers.contains(key(output)); }

    // An encode of input to output starts.
    void startWriting(const QString &output, const QString &input);
    // That encode ended and its MP3 stays (a cancelled one's partial MP3 too).
    void finishWriting(const QString &output);
    // That encode failed: it left no MP3 of its own behind.
    void forget(const QString &output);

    void clear() { m_writers.clear(); }
    bool isEmpty() const { return m_writers.isEmpty(); }

private:
    QHash<QString, Writer> m_writers; // by key()
};
