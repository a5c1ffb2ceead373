#pragma once

#include "encoder/FileState.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

// The MP3 file of one encode. A target that is a regular file, or does not
// exist yet, is written under a temporary name beside it ("<name>.<random>.part")
// and moved over it only when the MP3 is complete, so a failed encode leaves an
// older MP3 of that name whole and never leaves a half-written one under the
// name. A target that exists and is not a regular file (a device, a FIFO, a
// socket, a folder) is refused: an MP3 goes only to a regular file or a new
// name.
//
// What is under the target's name is never lost on the way:
// - a file there when the encode starts is replaced only when replacing was
//   allowed, only if it is an MP3 by its content (see Mp3Frames.h), and only
//   if it is still the same, unchanged file at the end;
// - a file that appears under the name while the encode runs (another
//   program's MP3) is never replaced;
// - a stopped encode's partial MP3 takes the name only when nothing is there.
//
// The temporary file is locked (flock) while this object lives, so a later
// encode of the same MP3 can tell a temporary file left by a killed program
// (no lock) from one another process is writing now, and removes only the
// former.
class Mp3Output
{
public:
    // replaceExisting: whether a file under target when open() runs may be
    // replaced by the finished MP3. input: the file the MP3 is made from.
    explicit Mp3Output(const QString &target, bool replaceExisting = true, const QString &input = QString());
    // Removes the temporary file unless it was moved to the target.
    ~Mp3Output();
    Mp3Output(const Mp3Output &) = delete;
    Mp3Output &operator=(const Mp3Output &) = delete;

    // False when the file cannot be created, or when the target exists and
    // may not be replaced or is not a regular file (error then says so).
    bool open(QString *error = nullptr);
    bool write(const char *data, qint64 size);
    // Writes data over the first bytes written so far (the finished info frame
    // over its placeholder). False when they cannot be rewritten.
    bool overwriteStart(const char *data, qint64 size);
    // Whether overwriteStart can work: a file, not a stream device.
    bool canRewrite() const;
    void close();

    // Where the MP3 is while it is written: its temporary file.
    QString workingPath() const { return m_temporary; }

    // Moves the finished MP3 over the target (see the class comment for what
    // it never replaces). With syncFirst its bytes reach the disk before the
    // move (done before an input is deleted, so a crash cannot leave a deleted
    // input and an empty MP3). On failure error says why and the temporary
    // file is removed with this object.
    bool moveToTarget(bool syncFirst, QString *error);
    // For a stopped encode: its partial MP3 takes the target's name only when
    // nothing is there; otherwise it is dropped and the older file stays
    // whole. True when it was placed.
    bool placePartial();
    // Whether the MP3 is under the target's name now.
    bool placed() const { return m_moved; }

    // Once the MP3 is in place: empty when deleting input (the file this MP3
    // was made from) loses nothing the MP3 replaced; otherwise why the input
    // must stay (the MP3 replaced one that another input made, in this run or
    // in another program's run going on at the same time).
    QString keepInputReason(const QString &input) const;

    // The temporary files of target that no live process is writing: what a
    // killed encode left behind. Only names this class makes for this target,
    // holding nothing or the start of an MP3, count.
    static QStringList staleTemporaryFiles(const QString &target);

private:
    bool moveIntoPlace(bool mayReplace, QString *error);
    void releaseLock();

    QString m_target;
    QString m_input;
    QString m_previousWriter; // the input of the MP3 this one replaced, when this program made it
    QString m_temporary;
    QFile m_file;
    bool m_moved = false;
    bool m_folderSynced = true;
    bool m_replaceExisting = true;
    FileState m_targetAtOpen;
    int m_lockFd = -1;
};
