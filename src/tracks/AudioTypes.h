#pragma once

#include <QMimeType>
#include <QString>
#include <QStringList>

#include <vector>

// The audio formats the encoder reads, in one table: the MIME types by which
// the intake (a file's content) and the collection walk (a file's name) know
// each of them, and how the add-files and locate dialogs offer it. A type's
// subtypes count as the type (RF64 and WAVEX as WAV, Vorbis and Opus as Ogg),
// except the few in unreadSubtypes().
namespace AudioTypes {

enum class Id
{
    Wav,
    Aiff,
    Flac,
    Ogg,
    Au,
    Voc,
    Xi,
};

struct Format
{
    Id id;
    QStringList mimeTypes;   // shared-mime-info's names
    QString filter;          // the add-files dialog's entry for it; empty: it has none of its own
    QStringList locateMasks; // what the locate dialog's box for it searches for; empty: it has no box
};

// Every format, in the order the dialogs offer them.
const std::vector<Format> &formats();
const Format &format(Id id);

// Subtypes of the types above that the encoder's libsndfile does not read (or
// not for certain: a stream it cannot decode would be taken as raw samples).
const QStringList &unreadSubtypes();
bool isUnreadSubtype(const QMimeType &type);
// Whether the type is one of the formats' types, or a subtype of one, and
// not an unread subtype.
bool isEncoderAudio(const QMimeType &type);

// The extensions of the formats libsndfile reads that shared-mime-info has no
// type for (W64, RF64, CAF, IRCAM, ...), lower case: by content those files are
// application/octet-stream, which the intake takes as raw input and the
// encoder still reads through libsndfile.
const QStringList &extensionsWithoutType();

} // namespace AudioTypes
