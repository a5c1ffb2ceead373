// Metadata chunks added to audio fixtures by hand, byte for byte as recorders and
// editors write them: RIFF INFO lists in WAV files, text chunks in AIFF files.
#ifndef MARLISK_TESTCHUNKS_H
#define MARLISK_TESTCHUNKS_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace testchunks {

// Appends one chunk (id, size, payload, pad byte) to a WAV ("RIFF", little-endian
// sizes) or AIFF ("FORM", big-endian sizes) file and updates the container's size.
bool appendChunk(const QString &path, const QByteArray &id, const QByteArray &payload);

// The payload of a "LIST" chunk of type "INFO": each field's text as given (any
// encoding), NUL-terminated and padded to an even size.
QByteArray infoList(const QList<std::pair<QByteArray, QByteArray>> &fields);

} // namespace testchunks

#endif
