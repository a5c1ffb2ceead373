#pragma once

#include <QString>

// What a file handed to the program from outside (its command line, a file
// manager's "Open With") is: audio to add to Holding, a batch file to open, or
// something it refuses.
enum class FileKind
{
    Audio,      // WAV or AIFF (AIFC included), known by its content, whatever its name
    BatchFile,  // a regular file named *.mkb (letter case ignored)
    Missing,    // nothing at the path
    Unreadable, // a regular file this user may not read
    Other,      // anything else: folders, devices, FIFOs, text, other audio
};

// Looks at the file's type and, for a regular readable file not named *.mkb,
// at its first bytes (shared-mime-info's magic, as a file manager does). Never
// opens what is not a regular file, so a FIFO cannot block the caller.
FileKind fileKindOf(const QString &path);
