#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

// The MP3 file of one encode. A target that is a regular file, or does not
// exist yet, is written under a temporary name beside it ("<name>.<random>.part")
// and moved over it only when the MP3 is complete, so a failed encode leaves an
// older MP3 of that name whole and never leaves a half-written one under the
// name. A target that exists and is not a regular file (a device such as
// /dev/null) is written directly; it is opened without waiting, so a FIFO with
// no reader fails instead of blocking, and it never counts as an MP3 on disk.
class Mp3Output
{
public:
    explicit Mp3Output(const QString &target);
    // Removes the temporary file unless it was moved to the target.
    ~Mp3Output();
    Mp3Output(const Mp3Output &) = delete;
    Mp3Output &operator=(const Mp3Output &) = delete;

    // False when the file cannot be created (or the device opened).
    bool open();
    bool write(const char *data, qint64 size);
    // Writes data over the first bytes written so far (the finished info frame
    // over its placeholder). False when they cannot be rewritten.
    bool overwriteStart(const char *data, qint64 size);
    // Whether overwriteStart can work: a file, not a stream device.
    bool canRewrite() const;
    void close();

    // True when the MP3 goes to a file on disk (not directly to a device).
    bool onDisk() const { return !m_direct; }
    // Where the MP3 is while it is written: the temporary file, or the target
    // itself when written directly.
    QString workingPath() const { return m_direct ? m_target : m_temporary; }
    QString target() const { return m_target; }

    // Moves the finished MP3 over the target, replacing an older file in one
    // step. With syncFirst its bytes reach the disk before the move (done
    // before an input is deleted, so a crash cannot leave a deleted input and
    // an empty MP3). On failure error says why. Nothing to do when written
    // directly.
    bool moveToTarget(bool syncFirst, QString *error);

    // Once the MP3 is in place: empty when deleting input (the file this MP3
    // was made from) loses nothing the MP3 replaced; otherwise why the input
    // must stay (the MP3 replaced one that another input made, in this run or
    // in another program's run going on at the same time).
    QString keepInputReason(const QString &input) const;

private:
    QString m_target;
    QString m_temporary;
    QFile m_file;
    bool m_direct = false;
    bool m_moved = false;
};
