#pragma once

#include <QTabWidget>

class TrackList;
class TrackListView;
class TrackLists;

// The page control pgctrlFiles: the tabs "Holding", "Queue" and "Done", each
// holding one list view that fills it, Holding shown first. Only the Holding
// list takes files dropped from the file manager. The window connects the
// views' clicks and drops and the tab changes to its handlers.
class FileListsPane : public QTabWidget
{
    Q_OBJECT

public:
    explicit FileListsPane(TrackLists *lists, QWidget *parent = nullptr);

    TrackListView *hlstbxFilesWaiting() const { return m_hlstbxFilesWaiting; }
    TrackListView *hlstbxFilesQueue() const { return m_hlstbxFilesQueue; }
    TrackListView *hlstbxFilesDone() const { return m_hlstbxFilesDone; }

    // The list of the tab shown.
    TrackList *listShown() const;

private:
    TrackLists *m_lists;
    QWidget *m_tbshtFilesWaiting = nullptr;
    QWidget *m_tbshtFilesQueue = nullptr;
    QWidget *m_tbshtFilesDone = nullptr;
    TrackListView *m_hlstbxFilesWaiting = nullptr;
    TrackListView *m_hlstbxFilesQueue = nullptr;
    TrackListView *m_hlstbxFilesDone = nullptr;
};
