#pragma once

#include "settings/SettingsLocation.h"

#include <QMainWindow>

#include <memory>
#include <vector>

class DialogHost;
class FavoriteFolders;
class Prompt;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPrinter;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QueueDriver;
class RecentFiles;
class RunProgressPanel;
class SettingsPages;
class SystemPage;
class TfrmQuickInfo;
class TfrmVelAboutBox;
class TrackDetailsPanel;
class TrackList;
class TrackListView;
class TrackLists;
class WindowStorage;

// The main window: the three track lists with their toolbar and pop-up menu,
// the menus, the main toolbar, the information group and the status bar. It
// owns the lists and every record in them, the recent batch files and the
// current batch-file name.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    // prompt: where questions and error boxes go (nullptr: real message
    // boxes). dialogs: runs the modal dialogs (nullptr: they are exec()ed).
    // Neither is owned.
    explicit TMainForm(Prompt *prompt = nullptr, DialogHost *dialogs = nullptr, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The running program's start, between creating the window and showing
    // it: from now on the window keeps its settings in the stores at location
    // (restored when it is first shown, saved when it closes or is destroyed
    // without having closed) and shows the about box when it closes. The about
    // box is shown now, modally; then the quick-information window, when its
    // "Show At Startup" setting is on. A window never started this way keeps
    // nothing and shows no about box by itself, so tests of its other parts
    // stay independent of one another.
    void StartProgram(const SettingsLocation &location = SettingsLocation::standard());
    // Where the stores are: the user's own until StartProgram names others.
    const SettingsLocation &settingsLocation() const { return m_settingsLocation; }
    // The quick-information windows opened so far (start-up and info button).
    std::vector<TfrmQuickInfo *> quickInfoWindows() const;

    Prompt *prompt() const { return m_prompt; }
    DialogHost *dialogHost() const { return m_dialogs; }

    // The three track lists and their operations.
    TrackLists *lists() const { return m_lists; }
    TrackList *Holding() const;
    TrackList *Queue() const;
    TrackList *Done() const;
    // The list of the tab shown, and the index of its current entry (-1 when none).
    TrackList *ActiveList() const;
    int ActiveIndex() const;

    RecentFiles *MRUManager() const { return m_MRUManager; }
    FavoriteFolders *favorites() const { return m_favorites.get(); }

    // The current batch file; empty at start and after File New.
    const QString &BatchFileName() const { return m_batchFileName; }
    void setBatchFileName(const QString &path) { m_batchFileName = path; }

    // Set by Cancel Encoding, cleared by Start Encoding; read after each track.
    // Set by Cancel Encoding, cleared by Start Encoding (the queue driver keeps it).
    bool CancelRequest() const;

    // Status-bar panel 0 (hints and encoding messages) and the gauge of panel 1.
    QString statusText() const;
    void setStatusText(const QString &text);
    QProgressBar *statusGauge() const { return m_gauge; }

    // Batch files. SaveBatchFile throws std::runtime_error "Unable to write to
    // <path>" when the file cannot be written; BatchFileName is already set then.
    void SaveBatchFile(const QString &path);
    // Adds the file's tracks to Holding; never reports anything.
    void LoadBatchFile(const QString &path);

    // Files handed to the program from outside (its command line, a later
    // start): WAV and AIFF files join Holding as the add-files dialog adds
    // them, batch files open as with File > Open (recent files included), and
    // missing files and files of any other kind are listed in one error box
    // while the rest are added. The window comes to the front.
    void openPaths(const QStringList &paths);

    // The details panel (upper right). Until a panel is set these do nothing.
    virtual void ShowTrackDetails(TrackList *list, int index);
    virtual void ShowActiveTrackDetails();
    virtual void SetTrackDetailsEditable(bool editable);
    // Puts the panel into the details area; the window does not own it beyond
    // Qt's parenting.
    void setDetailsPanel(TrackDetailsPanel *panel);
    TrackDetailsPanel *detailsPanel() const { return m_detailsPanel; }
    // The empty containers of the right column, each with a QVBoxLayout.
    QWidget *detailsArea() const { return m_detailsArea; }
    QWidget *settingsArea() const { return m_settingsArea; }

    // Controls other parts of the program drive.
    QTabWidget *pgctrlFiles() const { return m_pgctrlFiles; }
    TrackListView *hlstbxFilesWaiting() const { return m_hlstbxFilesWaiting; }
    TrackListView *hlstbxFilesQueue() const { return m_hlstbxFilesQueue; }
    TrackListView *hlstbxFilesDone() const { return m_hlstbxFilesDone; }
    QToolBar *tbFiles() const { return m_tbFiles; }
    QToolBar *tlbrMain() const { return m_tlbrMain; }
    SettingsPages *settingsPages() const { return m_settingsPages; }
    SystemPage *systemPage() const { return m_systemPage; }
    QueueDriver *queueDriver() const { return m_queueDriver; }
    QAction *tbbtnStartEncode() const { return m_tbbtnStartEncode; }
    QAction *tbbtnCancelEncode() const { return m_tbbtnCancelEncode; }
    QMenu *pmnuFileList() const { return m_pmnuFileList; }
    QToolButton *popbtnInfo() const { return m_popbtnInfo; }

    // Fixes the window's size to what its contents need; call again after
    // filling the details or settings area.
    void fitWindowSize();

    // Sets panel 0 to a long hint.
    void ShowHint(const QString &longHint);

public slots:
    void FileNew();
    void FileOpen();
    void FileSave();
    void FileSaveAs();
    void FilePrint();
    void FilePrintSetup();
    void FileViewLogClick();
    void FileExit();
    void EditUndo();
    void EditCut();
    void EditCopy();
    void EditPaste();
    void HelpContents();
    void HelpSearch();
    void HelpHowToUse();
    void HelpAbout();
    void popbtnInfoClick();
    void tlbrMainClose();
    void MRUManagerClick(const QString &path);
    void tbbtnFilesAddClick();
    void tbbtnFilesRemoveClick();
    void tbbtnFilesSearchClick();
    void pmnuFileListPopup();
    void pmnuFileListRenameClick();
    void pmnuFileListAddClick();
    void pmnuFileListRemoveClick();
    void pmnuFileListEnqueueClick();
    void pmnuFileListDequeueClick();
    void pgctrlFilesChange();
    // A click on hlstbxFilesWaiting, hlstbxFilesQueue or hlstbxFilesDone
    // (or a keyboard move in it): the details panel shows that list's current
    // track, editable for Holding only. Nothing when the list has none.
    void hlstbxFilesClick(TrackList *list);
    void mdDropFilesFilesDroped(const QStringList &paths);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // No context menu over the toolbar area: the main toolbar cannot be hidden.
    QMenu *createPopupMenu() override;
    // The window is closing; the program ends after it.
    virtual void FormClose(QCloseEvent *event);
    // The window is shown: shows the encoder library's version.
    virtual void FormShow();
    void showEvent(QShowEvent *event) override;

private:
    void createActions();
    void createMenus();
    void createToolBars();
    void createFileLists();
    void createInformation();
    void createStatusBar();
    void createLayout();
    void rebuildRecentFiles();
    // Fills a new about box with this program's fields and shows it modally.
    void showAboutBox();
    void updateClock();
    QAction *newAction(const QString &name, const QString &caption, const QString &hint,
                       void (TMainForm::*handler)() = nullptr);
    void connectGuarded(QAction *action, void (TMainForm::*handler)());
    QString chooseBatchFile(bool save);
    QPrinter *printer();
    static QStringList batchNameFilters();

    Prompt *m_prompt;
    std::unique_ptr<Prompt> m_ownPrompt;
    DialogHost *m_dialogs;
    std::unique_ptr<DialogHost> m_ownDialogs;

    TrackLists *m_lists;
    RecentFiles *m_MRUManager;
    std::unique_ptr<FavoriteFolders> m_favorites;
    std::unique_ptr<QPrinter> m_printer;
    QString m_batchFileName;
    QString m_lastMusicFolder;
    TrackDetailsPanel *m_detailsPanel = nullptr;

    // Settings kept between runs and the information windows.
    SettingsLocation m_settingsLocation;
    std::unique_ptr<WindowStorage> m_FormStorage;
    bool m_showsAboutBoxOnClose = false;
    std::vector<std::unique_ptr<TfrmQuickInfo>> m_quickInfos;

    // Menus and their items.
    QMenu *m_FileMenu = nullptr;
    QMenu *m_EditMenu = nullptr;
    QMenu *m_HelpMenu = nullptr;
    QMenu *m_FileRecentFiles = nullptr;
    QAction *m_FileNewItem = nullptr;
    QAction *m_FileOpenItem = nullptr;
    QAction *m_FileSaveItem = nullptr;
    QAction *m_FileSaveAsItem = nullptr;
    QAction *m_FilePrintItem = nullptr;
    QAction *m_FilePrintSetupItem = nullptr;
    QAction *m_FileViewLog = nullptr;
    QAction *m_FileExitItem = nullptr;
    QAction *m_EditUndoItem = nullptr;
    QAction *m_EditCutItem = nullptr;
    QAction *m_EditCopyItem = nullptr;
    QAction *m_EditPasteItem = nullptr;
    QAction *m_HelpContentsItem = nullptr;
    QAction *m_HelpSearchItem = nullptr;
    QAction *m_HelpHowToUseItem = nullptr;
    QAction *m_HelpCheckForUpdates = nullptr;
    QAction *m_HelpAboutItem = nullptr;

    // Main toolbar.
    QToolBar *m_tlbrMain = nullptr;
    QAction *m_sbtnNew = nullptr;
    QAction *m_sbtnOpen = nullptr;
    QAction *m_sbtnSave = nullptr;
    QAction *m_sbtnSaveAs = nullptr;
    QAction *m_sbtnExit = nullptr;

    // File toolbar.
    QToolBar *m_tbFiles = nullptr;
    QAction *m_tbbtnFilesAdd = nullptr;
    QAction *m_tbbtnFilesRemove = nullptr;
    QAction *m_tbbtnFilesSearch = nullptr;
    SettingsPages *m_settingsPages = nullptr;
    SystemPage *m_systemPage = nullptr;
    QueueDriver *m_queueDriver = nullptr;
    QAction *m_tbbtnStartEncode = nullptr;
    QAction *m_tbbtnCancelEncode = nullptr;

    // File lists and their pop-up menu.
    QTabWidget *m_pgctrlFiles = nullptr;
    QWidget *m_tbshtFilesWaiting = nullptr;
    QWidget *m_tbshtFilesQueue = nullptr;
    QWidget *m_tbshtFilesDone = nullptr;
    TrackListView *m_hlstbxFilesWaiting = nullptr;
    TrackListView *m_hlstbxFilesQueue = nullptr;
    TrackListView *m_hlstbxFilesDone = nullptr;
    QMenu *m_pmnuFileList = nullptr;
    QAction *m_pmnuFileListRename = nullptr;
    QAction *m_pmnuFileListAdd = nullptr;
    QAction *m_pmnuFileListRemove = nullptr;
    QAction *m_pmnuFileListEnqueue = nullptr;
    QAction *m_pmnuFileListDequeue = nullptr;

    // Information group.
    QGroupBox *m_grpbxInformation = nullptr;
    QToolButton *m_popbtnInfo = nullptr;

    // Right column.
    QSplitter *m_splitter = nullptr;
    QWidget *m_detailsArea = nullptr;
    QWidget *m_settingsArea = nullptr;

    // Status bar.
    QLabel *m_statusText = nullptr;
    QProgressBar *m_gauge = nullptr;
    RunProgressPanel *m_runPanel = nullptr;
    QProgressBar *m_idleGauge = nullptr;
    QLabel *m_clock = nullptr;
    QTimer *m_clockTimer = nullptr;
};
