#pragma once

#include "options/EncodeChoices.h"
#include "queue/QueueDriver.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class DialogHost;
class FileListsPane;
class OutputPlan;
class Prompt;
class SettingsPages;
class StatusBarPane;
class TfileInfo;
class TrackDetailsPanel;
class TrackList;
class TrackLists;
class TrackListView;
class QThread;
class QWidget;

// The window's side of a run: the queue driver that runs the Queue through
// the encoder with the settings pages' choices, the preparation that names
// each track as it starts (the output folder and the name pattern), and what
// the run shows (status text, gauges, each Queue row's progress, messages).
class WindowRun : public QObject
{
    Q_OBJECT

public:
    WindowRun(TrackLists *lists, Prompt *prompt, SettingsPages *pages, StatusBarPane *statusBar, FileListsPane *files,
              std::function<TrackDetailsPanel *()> detailsPanel, QObject *parent);
    ~WindowRun() override;

    QueueDriver *driver() const { return m_driver; }
    // Start Encoding. With "Remove MP3s Whose Input Is Gone", an output
    // folder and updates, the MP3s there whose input is gone go first (to the
    // Trash), off the window's thread; the tracks start once they are gone.
    void start();
    bool isPruning() const { return m_pruning; }
    // "Done: 3 encoded, 1 skipped, 1 failed in 4.2 s" (the counts that are
    // not 0, and always the encoded; then ", 3 moved to the Trash" or
    // ", 3 deleted" for inputs that went, ", 2 removed" for a pruned output
    // folder's MP3s): the last run's summary, which the status bar shows once
    // it ends.
    QString summaryText() const;
    // What the run would do with each of these tracks, one line each:
    // "encode: IN -> MP3", "replace: ...", "rename: ...", "skip: IN: REASON",
    // "fail: IN: REASON", after "remove: MP3" for each MP3 the run would
    // remove from its output folder first. The run, the preview and the dry
    // run decide alike.
    QStringList preview(const std::vector<const TfileInfo *> &tracks) const;
    // The preview of a list's tracks in the "Preview Run" window.
    void showPreview(const TrackList *list, DialogHost *dialogs, QWidget *parent) const;

signals:
    void statusTextChanged(const QString &text);
    // The output folder's strays are gone (or could not all go).
    void pruneFinished();

private:
    // Passes the pages' choices on to the driver and the details panel.
    void applyChoices(const EncodeChoices &choices);
    // Where a track's MP3 goes and its name, as it is about to start (or as
    // the preview shows it, making no folder). The plan is the run's: two
    // tracks it names alike are told apart ("x (2).mp3"); the track must
    // outlive it.
    static QueueDriver::Preparation prepareTrack(TfileInfo &track, const EncodeChoices &choices, OutputPlan &plan,
                                                 bool makeFolders);
    // The run's counts start, and end with the summary and the report of
    // what went wrong.
    void beginCounting();
    void endCounting();

    // Whether a run with these choices prunes its output folder first.
    static bool prunes(const EncodeChoices &choices);
    // The folders the tracks of Holding and the Queue were found below (a
    // dropped or added folder), as they are now.
    QStringList inputFolders() const;

    TrackLists *m_lists;
    // The driver's start, and the run's summary in the status bar once it is
    // over, also when every track was skipped or refused at once and no
    // encode ever began.
    void startTracks();

    Prompt *m_prompt;
    SettingsPages *m_pages;
    QueueDriver *m_driver;
    TrackListView *m_queueView = nullptr;
    std::function<TrackDetailsPanel *()> m_detailsPanel;
    std::shared_ptr<OutputPlan> m_plan;
    // The counts of the run under way, and its clock.
    struct Counts
    {
        int encoded = 0;
        int skipped = 0;
        int kept = 0;
        int failed = 0;
        int cancelled = 0;
        int trashed = 0; // inputs moved to the Trash after their encode
        int deleted = 0; // inputs deleted at once ("Delete Permanently")
    } m_counts;
    bool m_counting = false;
    bool m_pruning = false;
    QThread *m_pruneThread = nullptr; // the prune under way, if any
    int m_pruned = -1;                // MP3s the last run removed; -1: it did not prune
    QElapsedTimer m_clock;
    qint64 m_lastRunMs = 0;
    // What went wrong in the run and was not shown in an error box yet: the
    // failed tracks' messages and the inputs kept after their encode.
    QStringList m_failures;
    QStringList m_keptInputs;
    QStringList m_shownErrors;
};
