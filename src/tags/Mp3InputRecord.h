#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// What every MP3 this program writes records of the input it was made from,
// in an ID3v2 frame of its own (a PRIV frame, owner Mp3InputRecord::Owner).
// A later run reads it to tell its own MP3 of this input from another input's
// MP3 of the same name and from another program's MP3, and to tell whether
// the input changed since, whatever the MP3's own file time says (a copy on a
// FAT stick keeps times only to 2 s).
struct Mp3InputRecord
{
    static constexpr const char *Owner = "marlisk:input";

    // The input's path below the folder it was found in (the folder given to
    // the command line), or its file name.
    QString input;
    // The name of the folder argument the input was found below ("Music"),
    // or empty for an input given by itself. With input it tells a later run
    // over that folder which input an MP3 was made from, wherever the MP3 now
    // is, so an MP3 whose input is gone can be found (--prune).
    QString folder;
    qint64 size = -1;
    qint64 modifiedNs = 0;    // nanoseconds since the epoch
    bool deleteAfter = false; // the input was to be deleted after the encode
    bool partial = false;     // the MP3 holds only part of the input (a stopped encode or decode)

    QByteArray toBytes() const;
    // Empty for bytes that are no record of ours.
    static std::optional<Mp3InputRecord> fromBytes(const QByteArray &bytes);

    // Whether this record speaks of the input known by recordName, of size and
    // modification time: the same name, or (one input found through another
    // folder argument) the same file name, size and time.
    bool namesInput(const QString &recordName, qint64 inputSize, qint64 inputModifiedNs) const;
    // Made from exactly that state of the input, whole.
    bool isUpToDateWith(qint64 inputSize, qint64 inputModifiedNs) const
    {
        return !partial && size == inputSize && modifiedNs == inputModifiedNs;
    }

    bool operator==(const Mp3InputRecord &other) const;
};

// What the MP3 at path carries in its ID3v2 tag, read without touching its
// audio. A tag at the file's start, where taggers put it and where TagLib
// looks first, is read as its bytes alone; TagLib reads any other file whole
// (it may find a tag further on).
struct Mp3TagFacts
{
    bool readable = false; // false: the file could not be opened or parsed
    bool tagged = false;   // it has an ID3v2 tag with at least one frame
    std::optional<Mp3InputRecord> record;
};
Mp3TagFacts readMp3TagFacts(const QString &path);
// The same for that file, whose first bytes were read already (head, from
// its start, as many as were read): only what its tag holds beyond them is
// read.
Mp3TagFacts readMp3TagFacts(const QString &path, const QByteArray &head);
