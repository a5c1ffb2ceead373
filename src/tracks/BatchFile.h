#pragma once

#include "tracks/TrackList.h"

#include <QString>
#include <atomic>
#include <vector>

// Batch files ("mkb"): the Holding list as INI text, one section "FILE<n>" per
// track with the keys FullName, CDID, EncodeBitRate, InputFileName,
// InputPathName, OutputFileName and OutputPathName, in that order.
namespace BatchFile {

// Writes the Holding list to the file, replacing it only once the new file is
// complete. Throws std::runtime_error "Unable to write to <path>" when the file
// cannot be written, and "Unable to write to <path>: <reason>" without
// touching it when a value could not be read back as it is (a line break in
// a name).
void SaveBatchFile(const QString &path, const TrackList &holding);

// Reads the tracks of a batch file: one record per section, from FILE0 up to
// the number of sections less one, with defaults for missing sections and
// keys. A missing or unreadable file gives no tracks; nothing is reported.
// Once *stop is true (a stop signal's flag) the reading ends, block by block
// of the file, and gives no tracks.
std::vector<TrackPtr> ReadBatchFile(const QString &path, const std::atomic<bool> *stop = nullptr);

// True when the file holds these tracks and no others, with the values a
// save would write, in whatever order: nothing in the list would be lost
// without a save. A file that cannot be read holds no tracks.
bool HoldsTracks(const QString &path, const TrackList &holding);

} // namespace BatchFile
