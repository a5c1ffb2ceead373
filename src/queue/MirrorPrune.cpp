/*
 * Walks an output folder's MP3s, asks the prune rule about each one against the run's input
 * folders, and removes the files it condemns along with any folders that leaves empty. run
 * collects and sorts every path before it decides any of them, then reports each step to the
 * caller.
 */
#include "queue/MirrorPrune.h"

#include "queue/TrackDecision.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

MirrorPrune::MirrorPrune(const QString &outputFolder, const QStringList &inputFolders)
    : m_outputFolder(QDir::cleanPath(QFileInfo(outputFolder).absoluteFilePath()))
{
    for (const QString &folder : inputFolders) {
        const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        // Two input folders with the same last name are both kept, since the multi-hash holds
        // duplicate keys.
        m_folders.insert(QDir(clean).dirName(), clean);
    }
}

int MirrorPrune::run(bool dryRun, bool permanently, const StepSeen &seen, const std::atomic<bool> *stop)
{
    // Links are not followed: a linked folder's files are not the mirror's,
    // and a linked MP3 is never one this program wrote.
    QStringList found;
    QDirIterator walk(m_outputFolder, {QStringLiteral("*.mp3")}, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        if (stop && stop->load())
            return 0;
        // Paths are kept relative to the output folder so the sort gives the tree's order; a stop
        // during the walk removes nothing and returns 0.
        found << walk.next().mid(m_outputFolder.size() + 1);
    }
    std::sort(found.begin(), found.end());

    int removed = 0;
    for (const QString &relative : found) {
        if (stop && stop->load())
            break;
        Step step;
        step.mp3 = QDir::toNativeSeparators(m_outputFolder + QLatin1Char('/') + relative);
        const PruneDecision decision = decidePrune(pruneFactsOnDisk(step.mp3, m_folders));
        step.remove = decision.remove;
        step.keptBecause = decision.reason;
        if (step.remove) {
            if (!dryRun) {
                step.removal = removeInput(step.mp3, permanently);
                if (step.removal.removed())
                    removeEmptyFolders(QFileInfo(step.mp3).absolutePath());
            }
            // A dry run counts every file it would remove; a real run counts only those whose
            // removal succeeded.
            if (dryRun || step.removal.removed())
                ++removed;
        }
        if (seen)
            seen(step);
    }
    return removed;
}

void MirrorPrune::removeEmptyFolders(const QString &folder) const
{
    // rmdir removes only an empty folder: anything else there keeps it, and
    // every folder above it.
    QString current = QDir::cleanPath(folder);
    // Matching the prefix with a slash stops the climb at the output folder itself and keeps a
    // sibling such as "out2" from passing for "out".
    while (current.size() > m_outputFolder.size() && current.startsWith(m_outputFolder + QLatin1Char('/'))) {
        if (!QDir().rmdir(current))
            return;
        current = QFileInfo(current).absolutePath();
    }
}
