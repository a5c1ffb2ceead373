#pragma once

#include <QByteArray>
#include <QString>

// What a path offered as a track is, told the same way wherever a file becomes
// or is encoded as a track: the window's Holding list (drops, the add-files
// dialog, files from a file manager), the command line's FILE arguments and
// the queue driver before it starts an encode.
enum class InputKind
{
    Audio,      // audio the encoder reads through libsndfile, known by its content, whatever its name
    BatchFile,  // a regular file named *.mkb (letter case ignored)
    Raw,        // content of no type the MIME database knows: the encoder reads it with libsndfile
                // when it can, and otherwise takes its bytes as 16-bit stereo samples
    Refused,    // another type (a picture, text, audio the encoder cannot read), an empty file,
                // or a name that is not valid UTF-8
    Missing,    // nothing at the path (a link that leads nowhere included)
    Unreadable, // a regular file this user may not read
    NotAFile,   // a folder, a FIFO, a device, a socket
};

struct InputIntake
{
    InputKind kind = InputKind::Missing;
    // Why the path is not taken as a track, to follow "PATH: " or "Unable to
    // encode PATH: " ("it is a JPEG image, not audio"); empty for Audio and Raw.
    QString reason;
    // The file's size in bytes as it was looked at, for Audio and Raw; -1 otherwise.
    qint64 size = -1;

    bool isTrack() const { return kind == InputKind::Audio || kind == InputKind::Raw; }
};

// Looks at the path's name, the file's type and, for a regular readable file
// not named *.mkb, at its first bytes (shared-mime-info's magic, as a file
// manager does). Never opens what is not a regular file, so a FIFO cannot
// block the caller.
InputIntake intakeOf(const QString &path);

// intakeOf in two steps, for a caller that may not need the second: the
// looks that do not open the file (its name, its type, whether it may be
// read, its size), which give a refusal, or Audio for a file they let
// through; and for such a file, the look at its first bytes, which gives
// intakeOf's answer.
InputIntake intakeBeforeContent(const QString &path);
InputIntake intakeOfContent(const QString &path);

// The reason given for a name that is not valid UTF-8. Such a name reaches a
// QString with U+FFFD in place of its bad bytes, and the program must never act
// on a file that happens to carry that substituted name.
QString nameNotUtf8Reason();

// Whether a file name's bytes survive QFile::decodeName and QFile::encodeName
// unchanged, so the QString names this file and no other.
bool nameSurvivesDecoding(const QByteArray &encodedName);

// The name for messages: the valid UTF-8 of it as text, every other byte as \xNN.
QString shownName(const QByteArray &encodedName);
