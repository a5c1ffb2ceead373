#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;

// Whether a file is an MP3 by its content: after any ID3v2 tags, MPEG audio
// frames that parse, each header leading to the next (two in a row, or one
// that ends the file or meets an ID3v1 tag). Only such a file may ever be
// replaced by a new MP3 of the same name; "not known to be anything else" is
// not enough, since a WAV, Wave64 or CAF file named *.mp3 may be someone's
// only copy of a recording.
bool holdsMp3Frames(QIODevice &device);
bool holdsMp3Frames(const QString &path);
// The same for the regular file at path whose size and first bytes (head,
// from its start) are known: only what lies beyond them is read, so an MP3
// whose tags are small is told by the read that gave head.
bool holdsMp3Frames(const QString &path, const QByteArray &head, qint64 size);

// The size of an ID3v2 tag at pos (its header, body and footer), 0 when none
// is there: what stands before an MP3's frames, or before a WAV that a tagger
// gave a tag at its start.
qint64 id3v2TagSize(QIODevice &device, qint64 pos);

// What the file at path is, for a message that says why it is not replaced:
// "WAV audio", "plain text document", "an empty file", "a file of no known type"
// (content the MIME database does not know).
QString describeNonMp3File(const QString &path);
