#include "app/MainActions.h"

#include "app/GlyphIcon.h"
#include "widgets/Hint.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QToolBar>

namespace {

QAction *newAction(QMainWindow *window, const QString &name, const QString &caption, const QString &hint)
{
    auto *action = new QAction(caption, window);
    action->setObjectName(name);
    if (!hint.isEmpty())
        setHint(action, hint);
    return action;
}

// Add A File: the desktop theme's "add" icon, or else a page with a plus
// sign drawn on it (the style's own icons have no "add files" picture).
QIcon addFilesIcon(QStyle *style)
{
    QIcon drawn;
    // Up to twice the largest toolbar size, so the icon stays sharp at 200%.
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap = style->standardIcon(QStyle::SP_FileIcon).pixmap(size, size);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal arm = size * 0.22;
        const QPointF centre(size - arm - 1.5, size - arm - 1.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2e, 0x7d, 0x32));
        painter.drawEllipse(centre, arm + 1.5, arm + 1.5);
        painter.setPen(QPen(Qt::white, qMax(1.5, size / 10.0), Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(centre - QPointF(arm * 0.7, 0), centre + QPointF(arm * 0.7, 0));
        painter.drawLine(centre - QPointF(0, arm * 0.7), centre + QPointF(0, arm * 0.7));
        painter.end();
        drawn.addPixmap(pixmap);
    }
    return QIcon::fromTheme(QStringLiteral("list-add"), drawn);
}

// A button's tooltip names the keys that do the same, as a menu shows them:
// "New (Ctrl+N)".
void showKeysInToolTip(QAction *action, const QKeySequence &keys)
{
    if (!keys.isEmpty())
        action->setToolTip(QStringLiteral("%1 (%2)").arg(action->toolTip(), keys.toString(QKeySequence::NativeText)));
}

// A pop-up item that does what a toolbar button does shows that button's
// keys. They act only while the pop-up itself has the keyboard, so they
// never compete with the button's.
void showKeysInMenu(QAction *item, const QAction *button)
{
    item->setShortcut(button->shortcut());
    item->setShortcutContext(Qt::WidgetShortcut);
    item->setShortcutVisibleInContextMenu(true);
}

} // namespace

MainActions::MainActions(QMainWindow *window)
{
    createActions(window);
    createMenus(window);
    createToolBars(window);
    createFileListMenu(window);
}

void MainActions::createActions(QMainWindow *window)
{
    FileNewItem =
        newAction(window, QStringLiteral("FileNewItem"), QStringLiteral("&New"), QStringLiteral("Create a new file"));
    FileNewItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    FileOpenItem = newAction(window, QStringLiteral("FileOpenItem"), QStringLiteral("&Open..."),
                             QStringLiteral("Open an existing file"));
    FileOpenItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    FileSaveItem =
        newAction(window, QStringLiteral("FileSaveItem"), QStringLiteral("&Save"), QStringLiteral("Save current file"));
    FileSaveItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    FileSaveAsItem = newAction(window, QStringLiteral("FileSaveAsItem"), QStringLiteral("Save &As..."),
                               QStringLiteral("Save current file under a new name"));
    FilePrintItem = newAction(window, QStringLiteral("FilePrintItem"), QStringLiteral("&Print"),
                              QStringLiteral("Print current file"));
    FilePrintSetupItem = newAction(window, QStringLiteral("FilePrintSetupItem"), QStringLiteral("P&rint Setup..."),
                                   QStringLiteral("Change printer setup"));
    FileViewLog = newAction(window, QStringLiteral("FileViewLog"), QStringLiteral("View Log"), QString());
    FileViewLog->setCheckable(true);
    FileViewLog->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    FileExitItem = newAction(window, QStringLiteral("FileExitItem"), QStringLiteral("E&xit"),
                             QStringLiteral("Exit this application"));
    FileExitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));

    EditUndoItem = newAction(window, QStringLiteral("EditUndoItem"), QStringLiteral("&Undo"),
                             QStringLiteral("Undo the last action"));
    EditCutItem = newAction(window, QStringLiteral("EditCutItem"), QStringLiteral("Cu&t"),
                            QStringLiteral("Delete selected item"));
    EditCopyItem = newAction(window, QStringLiteral("EditCopyItem"), QStringLiteral("&Copy"),
                             QStringLiteral("Copy selected item to clipboard"));
    EditPasteItem = newAction(window, QStringLiteral("EditPasteItem"), QStringLiteral("&Paste"),
                              QStringLiteral("Paste contents of clipboard"));

    HelpContentsItem = newAction(window, QStringLiteral("HelpContentsItem"), QStringLiteral("&Contents"),
                                 QStringLiteral("Display the help contents screen"));
    HelpSearchItem = newAction(window, QStringLiteral("HelpSearchItem"), QStringLiteral("&Search for Help On..."),
                               QStringLiteral("Search help file for a topic"));
    HelpHowToUseItem = newAction(window, QStringLiteral("HelpHowToUseItem"), QStringLiteral("&How to Use Help"),
                                 QStringLiteral("Help on using the help system"));
    HelpCheckForUpdates =
        newAction(window, QStringLiteral("HelpCheckForUpdates"), QStringLiteral("Check For Updates"), QString());
    HelpAboutItem = newAction(window, QStringLiteral("HelpAboutItem"), QStringLiteral("&About..."),
                              QStringLiteral("Show program information"));
    // There is no help file to show.
    HelpContentsItem->setEnabled(false);
    HelpSearchItem->setEnabled(false);
    HelpHowToUseItem->setEnabled(false);
    HelpCheckForUpdates->setEnabled(false);
}

void MainActions::createMenus(QMainWindow *window)
{
    QMenuBar *bar = window->menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    FileMenu = bar->addMenu(QStringLiteral("&File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    FileMenu->menuAction()->setObjectName(QStringLiteral("FileMenuItem"));
    setHint(FileMenu->menuAction(), QStringLiteral("View Log File|View Log File"));
    FileMenu->addAction(FileNewItem);
    FileMenu->addAction(FileOpenItem);
    FileMenu->addAction(FileSaveItem);
    FileMenu->addAction(FileSaveAsItem);
    FileMenu->addSeparator();
    FileMenu->addAction(FilePrintItem);
    FileMenu->addAction(FilePrintSetupItem);
    FileMenu->addSeparator();
    FileRecentFiles = FileMenu->addMenu(QStringLiteral("Recent Files"));
    FileRecentFiles->setObjectName(QStringLiteral("FileRecentFiles"));
    FileRecentFiles->menuAction()->setObjectName(QStringLiteral("FileRecentFilesItem"));
    FileMenu->addSeparator();
    FileMenu->addAction(FileViewLog);
    FileMenu->addSeparator();
    FileMenu->addAction(FileExitItem);

    EditMenu = bar->addMenu(QStringLiteral("&Edit"));
    EditMenu->setObjectName(QStringLiteral("EditMenu"));
    EditMenu->menuAction()->setObjectName(QStringLiteral("EditMenuItem"));
    EditMenu->addAction(EditUndoItem);
    EditMenu->addSeparator();
    EditMenu->addAction(EditCutItem);
    EditMenu->addAction(EditCopyItem);
    EditMenu->addAction(EditPasteItem);

    HelpMenu = bar->addMenu(QStringLiteral("&Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpMenu->menuAction()->setObjectName(QStringLiteral("HelpMenuItem"));
    HelpMenu->addAction(HelpContentsItem);
    HelpMenu->addAction(HelpSearchItem);
    HelpMenu->addAction(HelpHowToUseItem);
    HelpMenu->addSeparator();
    HelpMenu->addAction(HelpCheckForUpdates);
    HelpMenu->addSeparator();
    HelpMenu->addAction(HelpAboutItem);
}

void MainActions::createToolBars(QMainWindow *window)
{
    QStyle *s = window->style();
    auto icon = [s](const char *themeName, QStyle::StandardPixmap fallback) {
        return QIcon::fromTheme(QString::fromLatin1(themeName), s->standardIcon(fallback));
    };

    tlbrMain = new QToolBar(QStringLiteral("Marlisk ToolBar"), window);
    tlbrMain->setObjectName(QStringLiteral("tlbrMain"));
    tlbrMain->setAllowedAreas(Qt::TopToolBarArea);
    tlbrMain->setMovable(true);
    tlbrMain->setFloatable(true);
    tlbrMain->toggleViewAction()->setVisible(false);
    sbtnNew = newAction(window, QStringLiteral("sbtnNew"), QStringLiteral("New"), QStringLiteral("New|New"));
    // The style's page is white on white in a light palette: without an icon
    // theme a page is drawn in the palette's colours.
    sbtnNew->setIcon(QIcon::fromTheme(QStringLiteral("document-new"), glyphicon::icon(glyphicon::Glyph::Page)));
    sbtnOpen = newAction(window, QStringLiteral("sbtnOpen"), QStringLiteral("Open"), QStringLiteral("Open|Open"));
    sbtnOpen->setIcon(icon("document-open", QStyle::SP_DialogOpenButton));
    sbtnSave = newAction(window, QStringLiteral("sbtnSave"), QStringLiteral("Save"), QStringLiteral("Save|Save"));
    sbtnSave->setIcon(icon("document-save", QStyle::SP_DialogSaveButton));
    sbtnSaveAs =
        newAction(window, QStringLiteral("sbtnSaveAs"), QStringLiteral("Save As"), QStringLiteral("Save As|Save As"));
    sbtnSaveAs->setIcon(icon("document-save-as", QStyle::SP_DriveFDIcon));
    sbtnExit = newAction(window, QStringLiteral("sbtnExit"), QStringLiteral("Exit"), QStringLiteral("Exit|Exit"));
    // Drawn in the palette's text colour: the style's close picture is dark
    // on a dark palette too.
    sbtnExit->setIcon(glyphicon::icon(glyphicon::Glyph::Exit));
    // The main toolbar's buttons do what the File menu's items do, with their keys.
    showKeysInToolTip(sbtnNew, FileNewItem->shortcut());
    showKeysInToolTip(sbtnOpen, FileOpenItem->shortcut());
    showKeysInToolTip(sbtnSave, FileSaveItem->shortcut());
    showKeysInToolTip(sbtnExit, FileExitItem->shortcut());
    tlbrMain->addAction(sbtnNew);
    tlbrMain->addAction(sbtnOpen);
    tlbrMain->addAction(sbtnSave);
    tlbrMain->addAction(sbtnSaveAs);
    tlbrMain->addSeparator();
    tlbrMain->addAction(sbtnExit);
    for (QAction *action : tlbrMain->actions()) {
        if (QWidget *button = tlbrMain->widgetForAction(action))
            button->setObjectName(action->objectName());
    }
    window->addToolBar(Qt::TopToolBarArea, tlbrMain);

    tbFiles = new QToolBar(QStringLiteral("Marlisk Files"));
    tbFiles->setObjectName(QStringLiteral("tbFiles"));
    tbFiles->setMovable(false);
    tbFiles->setFloatable(false);
    tbFiles->setIconSize(QSize(16, 16));
    tbbtnFilesAdd = newAction(window, QStringLiteral("tbbtnFilesAdd"), QStringLiteral("Add"),
                              QStringLiteral("Add A File To The Holding List"));
    tbbtnFilesAdd->setIcon(addFilesIcon(s));
    tbbtnFilesAddFolder = newAction(window, QStringLiteral("tbbtnFilesAddFolder"), QStringLiteral("Add Folder..."),
                                    QStringLiteral("Add The Audio Files Below A Folder To The Holding List"));
    tbbtnFilesAddFolder->setIcon(icon("folder-open", QStyle::SP_DirOpenIcon));
    tbbtnFilesRemove = newAction(window, QStringLiteral("tbbtnFilesRemove"), QStringLiteral("Remove"),
                                 QStringLiteral("Remove A File From The List"));
    tbbtnFilesRemove->setIcon(icon("list-remove", QStyle::SP_TrashIcon));
    tbbtnFilesSearch = newAction(window, QStringLiteral("tbbtnFilesSearch"), QStringLiteral("Search"),
                                 QStringLiteral("Search For And Add Multiple Files"));
    tbbtnFilesSearch->setIcon(icon("edit-find", QStyle::SP_FileDialogContentsView));
    tbbtnStartEncode = newAction(window, QStringLiteral("tbbtnStartEncode"), QStringLiteral("Start Encoding"),
                                 QStringLiteral("Start Encoding Process"));
    tbbtnStartEncode->setIcon(glyphicon::icon(glyphicon::Glyph::Play));
    tbbtnCancelEncode = newAction(window, QStringLiteral("tbbtnCancelEncode"), QStringLiteral("Cancel Encoding"),
                                  QStringLiteral("Cancel Encoding"));
    tbbtnCancelEncode->setIcon(glyphicon::icon(glyphicon::Glyph::Stop));
    // The file buttons are in no menu, so keys of their own reach them. None
    // is a key a text box uses for itself (Ctrl+Delete stays with one).
    tbbtnFilesAdd->setShortcut(QKeySequence(Qt::Key_Insert));
    tbbtnFilesAddFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert));
    tbbtnFilesRemove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    tbbtnFilesSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    tbbtnStartEncode->setShortcut(QKeySequence(Qt::Key_F5));
    tbbtnCancelEncode->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    for (QAction *button :
         {tbbtnFilesAdd, tbbtnFilesAddFolder, tbbtnFilesRemove, tbbtnFilesSearch, tbbtnStartEncode, tbbtnCancelEncode})
        showKeysInToolTip(button, button->shortcut());
    tbFiles->addAction(tbbtnFilesAdd);
    tbFiles->addAction(tbbtnFilesAddFolder);
    // In the File menu too, after Open.
    FileMenu->insertAction(FileSaveItem, tbbtnFilesAddFolder);
    tbFiles->addAction(tbbtnFilesRemove);
    tbFiles->addAction(tbbtnFilesSearch);
    tbFiles->addSeparator();
    tbFiles->addAction(tbbtnStartEncode);
    tbFiles->addAction(tbbtnCancelEncode);
    for (QAction *action : tbFiles->actions()) {
        if (QWidget *button = tbFiles->widgetForAction(action))
            button->setObjectName(action->objectName());
    }
}

void MainActions::createFileListMenu(QMainWindow *window)
{
    pmnuFileList = new QMenu(window);
    pmnuFileList->setObjectName(QStringLiteral("pmnuFileList"));
    pmnuFileListRename =
        newAction(window, QStringLiteral("pmnuFileListRename"), QStringLiteral("Rename..."), QString());
    pmnuFileListAdd = newAction(window, QStringLiteral("pmnuFileListAdd"), QStringLiteral("Add Files"), QString());
    pmnuFileListRemove = newAction(window, QStringLiteral("pmnuFileListRemove"), QStringLiteral("Remove"), QString());
    pmnuFileListEnqueue =
        newAction(window, QStringLiteral("pmnuFileListEnqueue"), QStringLiteral("Enqueue"), QString());
    pmnuFileListDequeue =
        newAction(window, QStringLiteral("pmnuFileListDequeue"), QStringLiteral("Dequeue"), QString());
    pmnuFileListPreview =
        newAction(window, QStringLiteral("pmnuFileListPreview"), QStringLiteral("Preview Run..."), QString());
    // "Add Files" opens the search as the Search button does, "Remove" is the Remove button.
    showKeysInMenu(pmnuFileListAdd, tbbtnFilesSearch);
    showKeysInMenu(pmnuFileListRemove, tbbtnFilesRemove);
    pmnuFileList->addAction(pmnuFileListRename);
    pmnuFileList->addSeparator();
    pmnuFileList->addAction(pmnuFileListAdd);
    pmnuFileList->addAction(tbbtnFilesAddFolder);
    pmnuFileList->addAction(pmnuFileListRemove);
    pmnuFileList->addSeparator();
    pmnuFileList->addAction(pmnuFileListEnqueue);
    pmnuFileList->addAction(pmnuFileListDequeue);
    pmnuFileList->addSeparator();
    pmnuFileList->addAction(pmnuFileListPreview);
}
