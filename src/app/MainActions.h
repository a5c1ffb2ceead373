#pragma once

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

// The main window's commands as the user sees them: every menu item, both
// toolbars and the file lists' pop-up menu, each with its object name,
// caption, shortcut, hint and icon. Nothing is connected here: the window
// wires each item to its handler. The actions belong to the window (Qt
// parenting), so the window finds them by object name; this only points at them.
struct MainActions
{
    // Builds the menu bar's menus and docks the main toolbar at the window's
    // top. The file toolbar is left for the window's layout to place.
    explicit MainActions(QMainWindow *window);

    // Main menu.
    QMenu *FileMenu = nullptr;
    QAction *FileNewItem = nullptr;
    QAction *FileOpenItem = nullptr;
    QAction *FileSaveItem = nullptr;
    QAction *FileSaveAsItem = nullptr;
    QAction *FilePrintItem = nullptr;
    QAction *FilePrintSetupItem = nullptr;
    QMenu *FileRecentFiles = nullptr;
    QAction *FileViewLog = nullptr;
    QAction *FileExitItem = nullptr;
    QMenu *EditMenu = nullptr;
    QAction *EditUndoItem = nullptr;
    QAction *EditCutItem = nullptr;
    QAction *EditCopyItem = nullptr;
    QAction *EditPasteItem = nullptr;
    QMenu *HelpMenu = nullptr;
    QAction *HelpContentsItem = nullptr;
    QAction *HelpSearchItem = nullptr;
    QAction *HelpHowToUseItem = nullptr;
    QAction *HelpCheckForUpdates = nullptr;
    QAction *HelpAboutItem = nullptr;

    // Main toolbar.
    QToolBar *tlbrMain = nullptr;
    QAction *sbtnNew = nullptr;
    QAction *sbtnOpen = nullptr;
    QAction *sbtnSave = nullptr;
    QAction *sbtnSaveAs = nullptr;
    QAction *sbtnExit = nullptr;

    // File toolbar.
    QToolBar *tbFiles = nullptr;
    QAction *tbbtnFilesAdd = nullptr;
    // "Add Folder...": in the File menu, the file toolbar and the lists' pop-up.
    QAction *tbbtnFilesAddFolder = nullptr;
    QAction *tbbtnFilesRemove = nullptr;
    QAction *tbbtnFilesSearch = nullptr;
    QAction *tbbtnStartEncode = nullptr;
    QAction *tbbtnCancelEncode = nullptr;

    // The file lists' pop-up menu.
    QMenu *pmnuFileList = nullptr;
    QAction *pmnuFileListRename = nullptr;
    QAction *pmnuFileListAdd = nullptr;
    QAction *pmnuFileListRemove = nullptr;
    QAction *pmnuFileListEnqueue = nullptr;
    QAction *pmnuFileListDequeue = nullptr;
    QAction *pmnuFileListPreview = nullptr; // "Preview Run...": what Start would do

private:
    void createActions(QMainWindow *window);
    void createMenus(QMainWindow *window);
    void createToolBars(QMainWindow *window);
    void createFileListMenu(QMainWindow *window);
};
