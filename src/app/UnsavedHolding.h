#pragma once

#include <QString>

#include <functional>

class Prompt;
class TrackList;

// Leaving the program with tracks in Holding that no batch file keeps: none
// saved yet, or changed since the current batch file was saved or opened.
namespace unsavedholding {

// True when Holding holds tracks that the current batch file (empty: none)
// does not hold as they are.
bool hasUnsavedTracks(const TrackList &holding, const QString &batchFile);

// Asked as the window closes: with unsaved tracks in Holding, whether to save
// them first. Yes runs save (File > Save, which asks for a name when there is
// no batch file yet) and lets the window close only when the tracks are then
// saved; a save that fails shows its error, and the window stays. No lets it
// close without saving, Cancel keeps it open. Without unsaved tracks nothing
// is asked and the window may close. batchFile gives the current batch file,
// also after the save.
bool mayClose(Prompt &prompt, const TrackList &holding, const std::function<QString()> &batchFile,
              const std::function<void()> &save);

} // namespace unsavedholding
