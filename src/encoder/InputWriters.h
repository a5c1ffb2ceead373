#pragma once

#include "encoder/FileState.h"

#include <QString>

// Whether some process holds a file open for writing: a recorder still writing
// its take keeps it open between its bursts, so an input open for writing is
// never deleted. Where the system cannot tell, the answer says so, and why.
struct WriterCheck
{
    enum State
    {
        NoWriter,   // shown: no descriptor has the file open for writing
        WriterOpen, // a descriptor has it open for writing
        NotShown,   // the system could not tell (why says how)
    };
    State state = NotShown;
    QString why; // NotShown: in words for the user, e.g. "its file system takes no leases"
};

// Checks the file behind fd, which must be open read-only. On Linux a read
// lease is taken and at once given back: the kernel refuses it while any
// descriptor has the file open for writing.
WriterCheck writerCheck(int fd);

// The file path names now and whether anyone writes it, looked at through a
// descriptor of its own. The descriptor is opened only when the path still
// names the file expected (no device or pipe that took its name is ever
// opened); otherwise state tells what is there and writers is NotShown.
struct PathWriterCheck
{
    FileState state;
    WriterCheck writers;
};
PathWriterCheck writerCheckOfPath(const QString &path, const FileState &expected);
