#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

// What identifies a file on disk and tells whether it changed: its device and
// inode (volume and file index on Windows), size and modification time. Read
// from an open handle (the file being read, whatever its name names
// meanwhile) or from a path (the file the name names now, through links).
struct FileState
{
    bool known = false; // false: the file could not be examined (or is gone)
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0; // modification time, nanoseconds since the epoch
    bool regular = false;  // a regular file, not a folder, device, FIFO or socket

    // The same file: the same device and inode (its contents aside).
    bool sameFileAs(const FileState &other) const
    {
        return known && other.known && device == other.device && inode == other.inode;
    }
    // The same file, unchanged: size and modification time as well.
    bool operator==(const FileState &other) const
    {
        return known == other.known && device == other.device && inode == other.inode && size == other.size &&
               modifiedNs == other.modifiedNs;
    }
    bool operator!=(const FileState &other) const { return !(*this == other); }
};

// The file an open descriptor reads; not known for a bad descriptor.
FileState fileStateOfHandle(int fd);
// The file a path names now (through links); not known when there is none.
FileState fileStateOfPath(const QString &path);
// Whether there is certainly nothing at path, not even a broken link: the
// system says no such file (or a part of the path is no folder). A file that
// merely cannot be looked at (no permission, an I/O error) is not absent.
bool isCertainlyAbsent(const QString &path);

// The first bytes of the file at path, as many as one read of count gives
// (fewer at its end, or when the system gives fewer); empty when it cannot be
// opened. For looks at many files in a row: a QFile would look at the file
// twice more. Only for a regular file: a FIFO would wait for a writer.
QByteArray readFileStart(const QString &path, qint64 count);

// The path a write to path lands on, the one form in which paths are compared
// as files: absolute; the nearest folder above it that exists (the file's own
// folder mostly) through its links, as the system resolves it (a ".." after a
// linked folder leads out of the link's target); the rest as written, cleaned.
// A path that is itself a link to something that exists gives what it leads
// to, as an MP3 written through a link replaces the file and keeps the link.
// So a file that does not exist yet has the path it will be made at. Empty for
// an empty path. Hard links keep their own paths: sameFileAs tells them.
QString resolvedFilePath(const QString &path);

// resolvedFilePath with letter case folded: the key under which a run keeps
// its outputs and inputs apart. On a file system that ignores case (a FAT or
// exFAT stick, a Samba share, Windows) "Song.mp3" and "song.mp3" are one file,
// so they count as one everywhere.
QString sameFileKey(const QString &path);

// Whether writing b would overwrite a: the same resolvedFilePath, or the same
// file on disk (a hard link, or a link the path resolution does not see).
bool namesSameFile(const QString &a, const QString &b);
// The same, with the fileStateOfPath of each already at hand.
bool namesSameFile(const QString &a, const FileState &stateOfA, const QString &b, const FileState &stateOfB);

// resolvedFilePath and sameFileKey for the many files of a few folders (the
// MP3s of one run, an output tree): each folder is resolved once and
// remembered, and each file then costs one look at its own name (whether it
// is a link). The result is resolvedFilePath's as long as no link among the
// remembered folders changes; a run that names its outputs uses one for the
// run, and clear() forgets what it knew.
class ResolvedPaths
{
public:
    QString resolvedFilePath(const QString &path);
    QString sameFileKey(const QString &path) { return resolvedFilePath(path).toCaseFolded(); }
    void clear() { m_folders.clear(); }

private:
    QHash<QString, QString> m_folders; // a folder as written: its resolvedFilePath
};
