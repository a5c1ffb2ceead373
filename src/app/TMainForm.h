#pragma once

#include "settings/SettingsLocation.h"

#include <QMainWindow>

#include <memory>
#include <vector>

class WindowRun;
class CentralPane;
class DialogHost;
class FavoriteFolders;
class FileListsPane;
class InformationPane;
class Prompt;
class QAction;
class QMenu;
class QPrinter;
class QueueDriver;
class RecentFiles;
class RunProgressPanel;
class SettingsPages;
class StatusBarPane;
class SystemPage;
class TfrmQuickInfo;
class TfrmVelAboutBox;
class TrackDetailsPanel;
class TrackList;
class TrackLists;
class WindowStorage;
struct MainActions;

// The main window: the three track lists with their toolbar and pop-up menu,
// the menus, the main toolbar, the information group and the status bar. It
// owns the lists and every record in them, the recent batch files and the
// current batch-file name. Its controls are built by the panes it holds
// (MainActions, FileListsPane, InformationPane, StatusBarPane, CentralPane);
// the window itself keeps the handlers.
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

    Prompt *prompt() const { return m_prompt; }

    // The three track lists and their operations.
    TrackLists *lists() const { return m_lists; }
    TrackList *Holding() const;
    TrackList *Queue() const;
    TrackList *Done() const;
    // The list of the tab shown, and the index of its current entry (-1 when none).
    TrackList *ActiveList() const;
    int ActiveIndex() const;

    // The current batch file; empty at start and after File New.
    const QString &BatchFileName() const { return m_batchFileName; }
    void setBatchFileName(const QString &path) { m_batchFileName = path; }

    // Set by Cancel Encoding, cleared by Start Encoding (the queue driver keeps it).
    bool CancelRequest() const;

    // Batch files. SaveBatchFile throws std::runtime_error "Unable to write to
    // <path>" when the file cannot be written; BatchFileName is already set then.
    void SaveBatchFile(const QString &path);
    // Adds the file's tracks to Holding; never reports anything.
    void LoadBatchFile(const QString &path);

    // Files handed to the program from outside (its command line, a later
    // start): taken in as a drop or the add-files dialog takes them (see
    // takeInFiles), and the window comes to the front.
    void openPaths(const QStringList &paths);

    // The details panel (upper right).
    void ShowTrackDetails(TrackList *list, int index);
    void ShowActiveTrackDetails();
    void SetTrackDetailsEditable(bool editable);

    // Sets panel 0 to a long hint; no hint shows the run's state again
    // ("Ready", "Encoding: ...", the last run's summary).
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
    void tbbtnFilesAddFolderClick();
    void pmnuFileListPreviewClick();
    void tbbtnFilesRemoveClick();
    void tbbtnFilesSearchClick();
    void pmnuFileListPopup();
    void pmnuFileListRenameClick();
    void pmnuFileListAddClick();
    void pmnuFileListRemoveClick();
    void pmnuFileListEnqueueClick();
    void pmnuFileListDequeueClick();
    // Start and Cancel Encoding and "Use DLL" hand over to the queue driver.
    void tbbtnStartEncodeClick();
    void tbbtnCancelEncodeClick();
    void chbxUseDLLClick(bool checked);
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
    void FormClose(QCloseEvent *event);
    // The window is shown: shows the encoder library's version.
    void FormShow();
    void showEvent(QShowEvent *event) override;

private:
    // Files offered as tracks (a drop on Holding, the add-files dialog, files
    // from outside), told apart by the input intake: audio joins Holding in the
    // order given, batch files open as with File > Open (recent files included).
    // Gives the others as "PATH: REASON" lines, for showNotAdded.
    QStringList takeInFiles(const QStringList &paths);
    // One error box listing the files not added; nothing when there are none.
    void showNotAdded(const QStringList &refused);

    // Connects the panes' controls to the handlers.
    void connectHandlers();
    // Fills a new about box with this program's fields and shows it modally.
    void showAboutBox();
    void connectGuarded(QAction *action, void (TMainForm::*handler)());
    // Puts the panel into the details area; the window does not own it beyond
    // Qt's parenting.
    void setDetailsPanel(TrackDetailsPanel *panel);
    void setStatusText(const QString &text);
    void rebuildRecentFiles();
    QString chooseBatchFile(bool save);
    QPrinter *printer();

    Prompt *m_prompt;
    std::unique_ptr<Prompt> m_ownPrompt;
    DialogHost *m_dialogs;
    std::unique_ptr<DialogHost> m_ownDialogs;

    TrackLists *m_lists;
    RecentFiles *m_MRUManager;
    std::unique_ptr<FavoriteFolders> m_favorites;
    std::unique_ptr<QPrinter> m_printer;
    QString m_batchFileName;
    // What panel 0 says of the run when no hint covers it.
    QString m_standingText = QStringLiteral("Ready");
    TrackDetailsPanel *m_detailsPanel = nullptr;

    // Settings kept between runs and the information windows.
    SettingsLocation m_settingsLocation;
    std::unique_ptr<WindowStorage> m_FormStorage;
    bool m_showsAboutBoxOnClose = false;
    std::vector<std::unique_ptr<TfrmQuickInfo>> m_quickInfos;

    SettingsPages *m_settingsPages = nullptr;
    WindowRun *m_run = nullptr;
    SystemPage *m_systemPage = nullptr;
    QueueDriver *m_queueDriver = nullptr;

    // The panes that build the controls.
    std::unique_ptr<MainActions> m_actions;
    FileListsPane *m_files = nullptr;
    InformationPane *m_information = nullptr;
    StatusBarPane *m_statusBar = nullptr;
    CentralPane *m_central = nullptr;
};
