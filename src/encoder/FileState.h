#pragma once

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
