#pragma once

#include "encoder/InputRemoval.h"

#include <QMultiHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Keeps an output folder a mirror of the folders a run encodes from: the MP3s
// below it that this program made from an input of those folders that is no
// longer there are removed, and the folders that leaves empty. What becomes
// of each file is the prune rule's (decidePrune in TrackDecision); this walks
// the output folder and acts on it.
class MirrorPrune
{
public:
    // outputFolder: the run's -o folder. inputFolders: the folders the run was
    // given, as they exist now.
    MirrorPrune(const QString &outputFolder, const QStringList &inputFolders);

    struct Step
    {
        QString mp3;
        bool remove = false;
        QString keptBecause;  // a kept file's reason; empty for one whose input is there
        InputRemoval removal; // when acted on: how it went
    };
    using StepSeen = std::function<void(const Step &step)>;

    // Every *.mp3 file below the output folder (links not followed), in the
    // collection's order, each decided; acted on (moved to the Trash or, when
    // permanently, deleted) unless dryRun. Ends early when stop is raised.
    // Returns how many were removed (or would be).
    int run(bool dryRun, bool permanently, const StepSeen &seen, const std::atomic<bool> *stop = nullptr);

private:
    // Removes the folders from folder up to (not including) the output folder
    // while they are empty.
    void removeEmptyFolders(const QString &folder) const;

    QString m_outputFolder;
    QMultiHash<QString, QString> m_folders; // by name: the input folders of that name
};
