#include "app/UnsavedHolding.h"

#include "tracks/BatchFile.h"
#include "tracks/TrackList.h"
#include "widgets/Prompt.h"

#include <exception>

namespace unsavedholding {

bool hasUnsavedTracks(const TrackList &holding, const QString &batchFile)
{
    if (holding.isEmpty())
        return false;
    return batchFile.isEmpty() || !BatchFile::HoldsTracks(batchFile, holding);
}

bool mayClose(Prompt &prompt, const TrackList &holding, const std::function<QString()> &batchFile,
              const std::function<void()> &save)
{
    if (!hasUnsavedTracks(holding, batchFile()))
        return true;
    switch (prompt.askYesNoCancel(QStringLiteral("The tracks in the Holding list are not saved in a batch file. "
                                                 "Save them before closing?"),
                                  QStringLiteral("Confirm?"))) {
    case Prompt::Answer::No:
        return true;
    case Prompt::Answer::Cancel:
        return false;
    case Prompt::Answer::Yes:
        break;
    }
    // The window stays open unless the save went through: a save dialog
    // cancelled or a file that could not be written keeps the tracks at hand.
    try {
        save();
    } catch (const std::exception &e) {
        prompt.showError(QString::fromUtf8(e.what()));
        return false;
    }
    return !hasUnsavedTracks(holding, batchFile());
}

} // namespace unsavedholding
