#include "app/TMainForm.h"

#include "app/DialogHost.h"
#include "app/FavoriteFolders.h"
#include "app/Hint.h"
#include "app/MarliskApplication.h"
#include "app/MusicFileDialog.h"
#include "app/Prompt.h"
#include "app/QueueProgressDelegate.h"
#include "app/RunProgressPanel.h"
#include "app/SettingsPages.h"
#include "app/SystemPage.h"
#include "app/TrackDetailsPanel.h"
#include "app/TrackListView.h"
#include "dialogs/StoredProperties.h"
#include "dialogs/TfrmLocateFiles.h"
#include "dialogs/TfrmQuickInfo.h"
#include "dialogs/TfrmRename.h"
#include "dialogs/TfrmVelAboutBox.h"
#include "dialogs/WindowStorage.h"
#include "queue/LocalTimeText.h"
#include "queue/QueueDriver.h"
#include "settings/MainSettings.h"
#include "settings/RecentFiles.h"
#include "tracks/BatchFile.h"
#include "tracks/FileKind.h"
#include "tracks/TfileInfo.h"
#include "tracks/TrackLists.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const char *const BladeEncAddress = "https://lame.sourceforge.io/";
const char *const AuthorAddress = "mailto:marlisk@example.org";
const char *const AuthorCaption = "The Marlisk Team";

// The note keeps its own line breaks (and the blanks before two of them).
const char *const NoteText = "The Grid for the Files To Encode\n"
                             "supports drag and drop from the\n"
                             "file explorer. But the files must \n"
                             "end in '.WAV' or '.AIF' for drag \n"
                             "and drop to work.";

bool isTextBox(const QObject *object)
{
    return qobject_cast<const QLineEdit *>(object) || qobject_cast<const QTextEdit *>(object) ||
           qobject_cast<const QPlainTextEdit *>(object) || qobject_cast<const QAbstractSpinBox *>(object);
}

} // namespace

TMainForm::TMainForm(Prompt *prompt, DialogHost *dialogs, QWidget *parent)
    : QMainWindow(parent), m_prompt(prompt), m_dialogs(dialogs), m_lists(new TrackLists(this)),
      m_MRUManager(new RecentFiles(this)), m_favorites(std::make_unique<FavoriteFolders>()),
      m_settingsLocation(SettingsLocation::standard())
{
    if (!m_prompt) {
        m_ownPrompt = std::make_unique<MessageBoxPrompt>(this);
        m_prompt = m_ownPrompt.get();
    }
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<DialogHost>();
        m_dialogs = m_ownDialogs.get();
    }

    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(MarliskApplication::mainCaption());
    // A fixed window: no maximise button, and a fixed size below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    createActions();
    createMenus();
    createToolBars();
    createFileLists();
    createInformation();
    createStatusBar();
    createLayout();
    setDetailsPanel(new TrackDetailsPanel([this] { return ActiveList(); }));

    // Encoding: the settings pages under the details, and the queue driver
    // that runs the Queue through the encoder with their options.
    m_settingsPages = new SettingsPages;
    m_settingsArea->layout()->addWidget(m_settingsPages);
    m_systemPage = new SystemPage(m_prompt);
    m_systemPage->addTo(m_settingsPages);
    m_queueDriver = new QueueDriver(
        m_lists, [this](const QString &text, const QString &caption) { return m_prompt->askYesNo(text, caption); },
        [this](const QString &message) { m_prompt->showError(message); }, this);
    m_queueDriver->setBladeOptions(m_settingsPages->BladeOptions());
    connect(m_settingsPages, &SettingsPages::bladeOptionsChanged, m_queueDriver, &QueueDriver::setBladeOptions);
    // A restore of the settings that changes "Use DLL" runs its handler like a click.
    connect(m_settingsPages->chbxUseDLL(), &QCheckBox::toggled, m_queueDriver, &QueueDriver::chbxUseDLLClick);
    connect(m_queueDriver, &QueueDriver::versionTextChanged, m_settingsPages->stxtDLLVersion(), &QLabel::setText);
    connect(m_queueDriver, &QueueDriver::statusTextChanged, this, &TMainForm::setStatusText);
    connect(m_queueDriver, &QueueDriver::gaugeChanged, m_gauge, &QProgressBar::setValue);
    // Several tracks at once: the run's progress in the status bar and the
    // title, each encoding track's percentage in the Queue.
    m_queueDriver->setEncodeAtOnce(m_settingsPages->EncodeAtOnce());
    connect(m_settingsPages, &SettingsPages::encodeAtOnceChanged, m_queueDriver, &QueueDriver::setEncodeAtOnce);
    connect(m_queueDriver, &QueueDriver::runStatusChanged, m_runPanel, &RunProgressPanel::showRunStatus);
    m_hlstbxFilesQueue->setItemDelegate(new QueueProgressDelegate(m_hlstbxFilesQueue, m_queueDriver));
    connect(m_queueDriver, &QueueDriver::trackProgressChanged, m_hlstbxFilesQueue->viewport(),
            qOverload<>(&QWidget::update));
    connect(m_tbbtnStartEncode, &QAction::triggered, m_queueDriver, &QueueDriver::tbbtnStartEncodeClick);
    connect(m_tbbtnCancelEncode, &QAction::triggered, m_queueDriver, &QueueDriver::tbbtnCancelEncodeClick);

    connect(m_MRUManager, &RecentFiles::changed, this, &TMainForm::rebuildRecentFiles);
    rebuildRecentFiles();

    // Ctrl+X and Ctrl+V stay with a text box that has the focus.
    qApp->installEventFilter(this);

    m_batchFileName.clear();
    fitWindowSize();
}

TMainForm::~TMainForm()
{
    if (qApp)
        qApp->removeEventFilter(this);
    if (m_FormStorage)
        m_FormStorage->windowDestroyed();
}

// ---------------------------------------------------------------- building

void TMainForm::connectGuarded(QAction *action, void (TMainForm::*handler)())
{
    connect(action, &QAction::triggered, this, [this, handler] { runGuarded(m_prompt, [&] { (this->*handler)(); }); });
}

QAction *TMainForm::newAction(const QString &name, const QString &caption, const QString &hint,
                              void (TMainForm::*handler)())
{
    auto *action = new QAction(caption, this);
    action->setObjectName(name);
    if (!hint.isEmpty())
        setHint(action, hint);
    if (handler)
        connectGuarded(action, handler);
    return action;
}

void TMainForm::createActions()
{
    m_FileNewItem = newAction(QStringLiteral("FileNewItem"), QStringLiteral("&New"),
                              QStringLiteral("Create a new file"), &TMainForm::FileNew);
    m_FileNewItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    m_FileOpenItem = newAction(QStringLiteral("FileOpenItem"), QStringLiteral("&Open..."),
                               QStringLiteral("Open an existing file"), &TMainForm::FileOpen);
    m_FileOpenItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_FileSaveItem = newAction(QStringLiteral("FileSaveItem"), QStringLiteral("&Save"),
                               QStringLiteral("Save current file"), &TMainForm::FileSave);
    m_FileSaveItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_FileSaveAsItem = newAction(QStringLiteral("FileSaveAsItem"), QStringLiteral("Save &As..."),
                                 QStringLiteral("Save current file under a new name"), &TMainForm::FileSaveAs);
    m_FilePrintItem = newAction(QStringLiteral("FilePrintItem"), QStringLiteral("&Print"),
                                QStringLiteral("Print current file"), &TMainForm::FilePrint);
    m_FilePrintSetupItem = newAction(QStringLiteral("FilePrintSetupItem"), QStringLiteral("P&rint Setup..."),
                                     QStringLiteral("Change printer setup"), &TMainForm::FilePrintSetup);
    m_FileViewLog =
        newAction(QStringLiteral("FileViewLog"), QStringLiteral("View Log"), QString(), &TMainForm::FileViewLogClick);
    m_FileViewLog->setCheckable(true);
    m_FileViewLog->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    m_FileExitItem = newAction(QStringLiteral("FileExitItem"), QStringLiteral("E&xit"),
                               QStringLiteral("Exit this application"), &TMainForm::FileExit);
    m_FileExitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));

    m_EditUndoItem = newAction(QStringLiteral("EditUndoItem"), QStringLiteral("&Undo"),
                               QStringLiteral("Undo the last action"), &TMainForm::EditUndo);
    m_EditCutItem = newAction(QStringLiteral("EditCutItem"), QStringLiteral("Cu&t"),
                              QStringLiteral("Delete selected item"), &TMainForm::EditCut);
    m_EditCopyItem = newAction(QStringLiteral("EditCopyItem"), QStringLiteral("&Copy"),
                               QStringLiteral("Copy selected item to clipboard"), &TMainForm::EditCopy);
    m_EditPasteItem = newAction(QStringLiteral("EditPasteItem"), QStringLiteral("&Paste"),
                                QStringLiteral("Paste contents of clipboard"), &TMainForm::EditPaste);

    m_HelpContentsItem = newAction(QStringLiteral("HelpContentsItem"), QStringLiteral("&Contents"),
                                   QStringLiteral("Display the help contents screen"), &TMainForm::HelpContents);
    m_HelpSearchItem = newAction(QStringLiteral("HelpSearchItem"), QStringLiteral("&Search for Help On..."),
                                 QStringLiteral("Search help file for a topic"), &TMainForm::HelpSearch);
    m_HelpHowToUseItem = newAction(QStringLiteral("HelpHowToUseItem"), QStringLiteral("&How to Use Help"),
                                   QStringLiteral("Help on using the help system"), &TMainForm::HelpHowToUse);
    m_HelpCheckForUpdates =
        newAction(QStringLiteral("HelpCheckForUpdates"), QStringLiteral("Check For Updates"), QString());
    m_HelpAboutItem = newAction(QStringLiteral("HelpAboutItem"), QStringLiteral("&About..."),
                                QStringLiteral("Show program information"), &TMainForm::HelpAbout);
    // There is no help file to show.
    m_HelpContentsItem->setEnabled(false);
    m_HelpSearchItem->setEnabled(false);
    m_HelpHowToUseItem->setEnabled(false);
    m_HelpCheckForUpdates->setEnabled(false);
}

void TMainForm::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    m_FileMenu = bar->addMenu(QStringLiteral("&File"));
    m_FileMenu->setObjectName(QStringLiteral("FileMenu"));
    m_FileMenu->menuAction()->setObjectName(QStringLiteral("FileMenuItem"));
    setHint(m_FileMenu->menuAction(), QStringLiteral("View Log File|View Log File"));
    m_FileMenu->addAction(m_FileNewItem);
    m_FileMenu->addAction(m_FileOpenItem);
    m_FileMenu->addAction(m_FileSaveItem);
    m_FileMenu->addAction(m_FileSaveAsItem);
    m_FileMenu->addSeparator();
    m_FileMenu->addAction(m_FilePrintItem);
    m_FileMenu->addAction(m_FilePrintSetupItem);
    m_FileMenu->addSeparator();
    m_FileRecentFiles = m_FileMenu->addMenu(QStringLiteral("Recent Files"));
    m_FileRecentFiles->setObjectName(QStringLiteral("FileRecentFiles"));
    m_FileRecentFiles->menuAction()->setObjectName(QStringLiteral("FileRecentFilesItem"));
    m_FileMenu->addSeparator();
    m_FileMenu->addAction(m_FileViewLog);
    m_FileMenu->addSeparator();
    m_FileMenu->addAction(m_FileExitItem);

    m_EditMenu = bar->addMenu(QStringLiteral("&Edit"));
    m_EditMenu->setObjectName(QStringLiteral("EditMenu"));
    m_EditMenu->menuAction()->setObjectName(QStringLiteral("EditMenuItem"));
    m_EditMenu->addAction(m_EditUndoItem);
    m_EditMenu->addSeparator();
    m_EditMenu->addAction(m_EditCutItem);
    m_EditMenu->addAction(m_EditCopyItem);
    m_EditMenu->addAction(m_EditPasteItem);

    m_HelpMenu = bar->addMenu(QStringLiteral("&Help"));
    m_HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    m_HelpMenu->menuAction()->setObjectName(QStringLiteral("HelpMenuItem"));
    m_HelpMenu->addAction(m_HelpContentsItem);
    m_HelpMenu->addAction(m_HelpSearchItem);
    m_HelpMenu->addAction(m_HelpHowToUseItem);
    m_HelpMenu->addSeparator();
    m_HelpMenu->addAction(m_HelpCheckForUpdates);
    m_HelpMenu->addSeparator();
    m_HelpMenu->addAction(m_HelpAboutItem);
}

void TMainForm::createToolBars()
{
    QStyle *s = style();
    auto icon = [s](const char *themeName, QStyle::StandardPixmap fallback) {
        return QIcon::fromTheme(QString::fromLatin1(themeName), s->standardIcon(fallback));
    };

    m_tlbrMain = new QToolBar(QStringLiteral("Marlisk ToolBar"), this);
    m_tlbrMain->setObjectName(QStringLiteral("tlbrMain"));
    m_tlbrMain->setAllowedAreas(Qt::TopToolBarArea);
    m_tlbrMain->setMovable(true);
    m_tlbrMain->setFloatable(true);
    m_tlbrMain->toggleViewAction()->setVisible(false);
    m_sbtnNew =
        newAction(QStringLiteral("sbtnNew"), QStringLiteral("New"), QStringLiteral("New|New"), &TMainForm::FileNew);
    m_sbtnNew->setIcon(icon("document-new", QStyle::SP_FileIcon));
    m_sbtnOpen = newAction(QStringLiteral("sbtnOpen"), QStringLiteral("Open"), QStringLiteral("Open|Open"),
                           &TMainForm::FileOpen);
    m_sbtnOpen->setIcon(icon("document-open", QStyle::SP_DialogOpenButton));
    m_sbtnSave = newAction(QStringLiteral("sbtnSave"), QStringLiteral("Save"), QStringLiteral("Save|Save"),
                           &TMainForm::FileSave);
    m_sbtnSave->setIcon(icon("document-save", QStyle::SP_DialogSaveButton));
    m_sbtnSaveAs = newAction(QStringLiteral("sbtnSaveAs"), QStringLiteral("Save As"), QStringLiteral("Save As|Save As"),
                             &TMainForm::FileSaveAs);
    m_sbtnSaveAs->setIcon(icon("document-save-as", QStyle::SP_DriveFDIcon));
    m_sbtnExit = newAction(QStringLiteral("sbtnExit"), QStringLiteral("Exit"), QStringLiteral("Exit|Exit"),
                           &TMainForm::FileExit);
    m_sbtnExit->setIcon(icon("application-exit", QStyle::SP_DialogCloseButton));
    m_tlbrMain->addAction(m_sbtnNew);
    m_tlbrMain->addAction(m_sbtnOpen);
    m_tlbrMain->addAction(m_sbtnSave);
    m_tlbrMain->addAction(m_sbtnSaveAs);
    m_tlbrMain->addSeparator();
    m_tlbrMain->addAction(m_sbtnExit);
    for (QAction *action : m_tlbrMain->actions()) {
        if (QWidget *button = m_tlbrMain->widgetForAction(action))
            button->setObjectName(action->objectName());
    }
    addToolBar(Qt::TopToolBarArea, m_tlbrMain);
    // Closing or hiding the main toolbar docks it back at the top, shown. The
    // toolbar also hides itself for a moment while it starts or stops
    // floating, so it is looked at again once that is over.
    connect(m_tlbrMain, &QToolBar::visibilityChanged, this, [this](bool visible) {
        if (visible)
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_tlbrMain->isHidden())
                    runGuarded(m_prompt, [&] { tlbrMainClose(); });
            },
            Qt::QueuedConnection);
    });

    m_tbFiles = new QToolBar(QStringLiteral("Marlisk Files"));
    m_tbFiles->setObjectName(QStringLiteral("tbFiles"));
    m_tbFiles->setMovable(false);
    m_tbFiles->setFloatable(false);
    m_tbFiles->setIconSize(QSize(16, 16));
    m_tbbtnFilesAdd = newAction(QStringLiteral("tbbtnFilesAdd"), QStringLiteral("Add"),
                                QStringLiteral("Add A File To The Holding List"), &TMainForm::tbbtnFilesAddClick);
    m_tbbtnFilesAdd->setIcon(icon("list-add", QStyle::SP_FileDialogNewFolder));
    m_tbbtnFilesRemove = newAction(QStringLiteral("tbbtnFilesRemove"), QStringLiteral("Remove"),
                                   QStringLiteral("Remove A File From The List"), &TMainForm::tbbtnFilesRemoveClick);
    m_tbbtnFilesRemove->setIcon(icon("list-remove", QStyle::SP_TrashIcon));
    m_tbbtnFilesSearch =
        newAction(QStringLiteral("tbbtnFilesSearch"), QStringLiteral("Search"),
                  QStringLiteral("Search For And Add Multiple Files"), &TMainForm::tbbtnFilesSearchClick);
    m_tbbtnFilesSearch->setIcon(icon("edit-find", QStyle::SP_FileDialogContentsView));
    // The encoding handlers are connected by the queue driver.
    m_tbbtnStartEncode = newAction(QStringLiteral("tbbtnStartEncode"), QStringLiteral("Start Encoding"),
                                   QStringLiteral("Start Encoding Process"));
    m_tbbtnStartEncode->setIcon(icon("media-playback-start", QStyle::SP_MediaPlay));
    m_tbbtnCancelEncode = newAction(QStringLiteral("tbbtnCancelEncode"), QStringLiteral("Cancel Encoding"),
                                    QStringLiteral("Cancel Encoding"));
    m_tbbtnCancelEncode->setIcon(icon("media-playback-stop", QStyle::SP_MediaStop));
    m_tbFiles->addAction(m_tbbtnFilesAdd);
    m_tbFiles->addAction(m_tbbtnFilesRemove);
    m_tbFiles->addAction(m_tbbtnFilesSearch);
    m_tbFiles->addSeparator();
    m_tbFiles->addAction(m_tbbtnStartEncode);
    m_tbFiles->addAction(m_tbbtnCancelEncode);
    for (QAction *action : m_tbFiles->actions()) {
        if (QWidget *button = m_tbFiles->widgetForAction(action))
            button->setObjectName(action->objectName());
    }
}

void TMainForm::createFileLists()
{
    m_pgctrlFiles = new QTabWidget;
    m_pgctrlFiles->setObjectName(QStringLiteral("pgctrlFiles"));
    m_pgctrlFiles->setDocumentMode(false);

    auto makePage = [this](const QString &pageName, const QString &listName, TrackList *list, const QString &caption,
                           QWidget *&page, TrackListView *&view) {
        page = new QWidget;
        page->setObjectName(pageName);
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(2, 2, 2, 2);
        view = new TrackListView(page);
        view->setObjectName(listName);
        view->setTrackList(list);
        layout->addWidget(view);
        m_pgctrlFiles->addTab(page, caption);
    };
    makePage(QStringLiteral("tbshtFilesWaiting"), QStringLiteral("hlstbxFilesWaiting"), Holding(),
             QStringLiteral("Holding"), m_tbshtFilesWaiting, m_hlstbxFilesWaiting);
    makePage(QStringLiteral("tbshtFilesQueue"), QStringLiteral("hlstbxFilesQueue"), Queue(), QStringLiteral("Queue"),
             m_tbshtFilesQueue, m_hlstbxFilesQueue);
    makePage(QStringLiteral("tbshtFilesDone"), QStringLiteral("hlstbxFilesDone"), Done(), QStringLiteral("Done"),
             m_tbshtFilesDone, m_hlstbxFilesDone);
    m_pgctrlFiles->setCurrentWidget(m_tbshtFilesWaiting);

    // Files dragged from the file manager are taken by the Holding list only.
    m_hlstbxFilesWaiting->setAcceptsFileDrops(true);
    connect(m_hlstbxFilesWaiting, &TrackListView::filesDropped, this,
            [this](const QStringList &paths) { runGuarded(m_prompt, [&] { mdDropFilesFilesDroped(paths); }); });

    // A click on a list, or a move of its current entry with the keyboard,
    // shows that list's current track.
    const std::pair<TrackListView *, TrackList *> clicks[] = {
        {m_hlstbxFilesWaiting, Holding()}, {m_hlstbxFilesQueue, Queue()}, {m_hlstbxFilesDone, Done()}};
    for (const auto &[view, list] : clicks) {
        auto run = [this, list = list] { runGuarded(m_prompt, [&] { hlstbxFilesClick(list); }); };
        connect(view, &QAbstractItemView::clicked, this, run);
        connect(view, &TrackListView::currentMovedByKey, this, run);
    }

    connect(m_pgctrlFiles, &QTabWidget::currentChanged, this,
            [this] { runGuarded(m_prompt, [&] { pgctrlFilesChange(); }); });

    m_pmnuFileList = new QMenu(this);
    m_pmnuFileList->setObjectName(QStringLiteral("pmnuFileList"));
    m_pmnuFileListRename = newAction(QStringLiteral("pmnuFileListRename"), QStringLiteral("Rename..."), QString(),
                                     &TMainForm::pmnuFileListRenameClick);
    m_pmnuFileListAdd = newAction(QStringLiteral("pmnuFileListAdd"), QStringLiteral("Add Files"), QString(),
                                  &TMainForm::pmnuFileListAddClick);
    m_pmnuFileListRemove = newAction(QStringLiteral("pmnuFileListRemove"), QStringLiteral("Remove"), QString(),
                                     &TMainForm::pmnuFileListRemoveClick);
    m_pmnuFileListEnqueue = newAction(QStringLiteral("pmnuFileListEnqueue"), QStringLiteral("Enqueue"), QString(),
                                      &TMainForm::pmnuFileListEnqueueClick);
    m_pmnuFileListDequeue = newAction(QStringLiteral("pmnuFileListDequeue"), QStringLiteral("Dequeue"), QString(),
                                      &TMainForm::pmnuFileListDequeueClick);
    m_pmnuFileList->addAction(m_pmnuFileListRename);
    m_pmnuFileList->addSeparator();
    m_pmnuFileList->addAction(m_pmnuFileListAdd);
    m_pmnuFileList->addAction(m_pmnuFileListRemove);
    m_pmnuFileList->addSeparator();
    m_pmnuFileList->addAction(m_pmnuFileListEnqueue);
    m_pmnuFileList->addAction(m_pmnuFileListDequeue);
    connect(m_pmnuFileList, &QMenu::aboutToShow, this, [this] { runGuarded(m_prompt, [&] { pmnuFileListPopup(); }); });

    // A right click anywhere on the page control (its lists pass theirs on) opens the pop-up menu.
    m_pgctrlFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pgctrlFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_pmnuFileList->popup(m_pgctrlFiles->mapToGlobal(pos)); });
}

void TMainForm::createInformation()
{
    m_grpbxInformation = new QGroupBox(QStringLiteral("Information"));
    m_grpbxInformation->setObjectName(QStringLiteral("grpbxInformation"));

    m_popbtnInfo = new QToolButton;
    m_popbtnInfo->setObjectName(QStringLiteral("popbtnInfo"));
    m_popbtnInfo->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    m_popbtnInfo->setIconSize(QSize(32, 32));
    m_popbtnInfo->setAutoRaise(true);
    setHint(m_popbtnInfo, QStringLiteral("About Marlisk"));
    connect(m_popbtnInfo, &QToolButton::clicked, this, [this] { runGuarded(m_prompt, [this] { popbtnInfoClick(); }); });

    auto link = [](const QString &name, const QString &caption, const QString &address) {
        auto *label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), caption));
        label->setObjectName(name);
        label->setTextFormat(Qt::RichText);
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        label->setOpenExternalLinks(true);
        setHint(label, address);
        return label;
    };
    auto *lblFrontendFor = new QLabel(QStringLiteral("Frontend for"));
    lblFrontendFor->setObjectName(QStringLiteral("lblInfo1"));
    auto *lblWrittenBy = new QLabel(QStringLiteral("Written By"));
    lblWrittenBy->setObjectName(QStringLiteral("lblInfo2"));
    QLabel *bladeEnc =
        link(QStringLiteral("mdURLLabelBladeEnc"), QStringLiteral("BladeEnc"), QString::fromLatin1(BladeEncAddress));
    QLabel *author = link(QStringLiteral("mdURLLabelAuthor"), QString::fromLatin1(AuthorCaption),
                          QString::fromLatin1(AuthorAddress));
    // The mail address is the hint, without its scheme.
    setHint(author, QString::fromLatin1(AuthorAddress).mid(int(qstrlen("mailto:"))));
    auto *lblInfo3 = new QLabel(QStringLiteral("MP3 encoding by libmp3lame"));
    lblInfo3->setObjectName(QStringLiteral("lblInfo3"));

    auto *labels = new QGridLayout;
    labels->setHorizontalSpacing(6);
    labels->setVerticalSpacing(2);
    labels->addWidget(lblFrontendFor, 0, 0);
    labels->addWidget(bladeEnc, 0, 1);
    labels->addWidget(lblWrittenBy, 1, 0);
    labels->addWidget(author, 1, 1);
    labels->addWidget(lblInfo3, 2, 0, 1, 2);
    labels->setColumnStretch(1, 1);

    auto *top = new QHBoxLayout;
    top->addWidget(m_popbtnInfo, 0, Qt::AlignTop);
    top->addLayout(labels, 1);

    auto *pnlNote = new QFrame;
    pnlNote->setObjectName(QStringLiteral("pnlNote"));
    pnlNote->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *lblNoteTitle = new QLabel(QStringLiteral("Note:"));
    lblNoteTitle->setObjectName(QStringLiteral("lblNoteTitle"));
    QFont bold = lblNoteTitle->font();
    bold.setBold(true);
    lblNoteTitle->setFont(bold);
    auto *lblNote = new QLabel(QString::fromLatin1(NoteText));
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setTextFormat(Qt::PlainText);
    auto *noteLayout = new QHBoxLayout(pnlNote);
    noteLayout->setContentsMargins(6, 4, 6, 4);
    noteLayout->addWidget(lblNoteTitle, 0, Qt::AlignTop);
    noteLayout->addWidget(lblNote, 1);

    auto *layout = new QVBoxLayout(m_grpbxInformation);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->addLayout(top);
    layout->addWidget(pnlNote);
}

void TMainForm::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);

    m_statusText = new QLabel(QStringLiteral("Ready"));
    m_statusText->setObjectName(QStringLiteral("StatusBarPanel0"));
    m_statusText->setFixedWidth(200);

    m_gauge = new QProgressBar;
    m_gauge->setObjectName(QStringLiteral("StatusBarPanel1"));
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    m_gauge->setAlignment(Qt::AlignCenter);
    m_gauge->setFixedWidth(125);

    m_idleGauge = new QProgressBar;
    m_idleGauge->setObjectName(QStringLiteral("StatusBarPanel2"));
    m_idleGauge->setRange(0, 100);
    m_idleGauge->setValue(0);
    m_idleGauge->setAlignment(Qt::AlignCenter);
    m_idleGauge->setFixedWidth(125);
    m_idleGauge->setEnabled(false);
    m_idleGauge->setTextVisible(false);

    m_clock = new QLabel;
    m_clock->setObjectName(QStringLiteral("StatusBarPanel3"));
    m_clock->setAlignment(Qt::AlignCenter);
    // 61 pixels, or what the widest time text of this locale needs.
    const QString widest = QLocale::system().toString(QTime(23, 58, 58), longTimeFormat());
    m_clock->setFixedWidth(qMax(61, m_clock->fontMetrics().horizontalAdvance(widest) + 12));

    m_gauge->setMaximumHeight(m_statusText->sizeHint().height() + 4);
    m_idleGauge->setMaximumHeight(m_gauge->maximumHeight());
    // Shown only while several tracks encode at once.
    m_runPanel = new RunProgressPanel(this);

    bar->addWidget(m_statusText);
    bar->addWidget(m_gauge);
    bar->addWidget(m_runPanel);
    bar->addWidget(m_idleGauge);
    bar->addWidget(m_clock);

    m_clockTimer = new QTimer(this);
    m_clockTimer->setObjectName(QStringLiteral("ClockTimer"));
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &TMainForm::updateClock);
    m_clockTimer->start();
    updateClock();
}

void TMainForm::createLayout()
{
    auto *left = new QWidget;
    left->setObjectName(QStringLiteral("pnlFiles"));
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    leftLayout->addWidget(m_tbFiles);
    leftLayout->addWidget(m_pgctrlFiles, 1);
    leftLayout->addWidget(m_grpbxInformation);
    left->setMinimumWidth(300);

    auto *right = new QWidget;
    right->setObjectName(QStringLiteral("pnlDetails"));
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(4);
    m_detailsArea = new QWidget;
    m_detailsArea->setObjectName(QStringLiteral("detailsArea"));
    m_detailsArea->setMinimumSize(340, 260);
    auto *detailsLayout = new QVBoxLayout(m_detailsArea);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    m_settingsArea = new QWidget;
    m_settingsArea->setObjectName(QStringLiteral("settingsArea"));
    m_settingsArea->setMinimumSize(340, 300);
    auto *settingsLayout = new QVBoxLayout(m_settingsArea);
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_detailsArea);
    rightLayout->addWidget(m_settingsArea, 1);

    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(left);
    m_splitter->addWidget(right);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);

    auto *central = new QWidget;
    central->setObjectName(QStringLiteral("pnlMain"));
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(4, 2, 4, 2);
    centralLayout->addWidget(m_splitter);
    setCentralWidget(central);
}

void TMainForm::fitWindowSize()
{
    // Polished first: the style and the fonts decide how wide the captions are;
    // and the layouts of the areas filled since need their sizes worked out.
    ensurePolished();
    for (QWidget *area : {m_detailsArea, m_settingsArea})
        area->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (QLayout *l = layout())
        l->activate();

    // Each column gets the width its controls ask for (or its minimum, when
    // larger), so no caption is cut; the window grows by what the splitter's
    // own size hint leaves out.
    const auto columnWidth = [](const QWidget *w) {
        return std::max({w->sizeHint().width(), w->minimumSizeHint().width(), w->minimumWidth()});
    };
    const int left = columnWidth(m_splitter->widget(0));
    const int right = columnWidth(m_splitter->widget(1));
    QSize size = sizeHint();
    const int missing = left + right + m_splitter->handleWidth() - m_splitter->sizeHint().width();
    if (missing > 0)
        size.rwidth() += missing;
    setFixedSize(size);
    m_splitter->setSizes({left, right});
}

// ---------------------------------------------------------------- lists

TrackList *TMainForm::Holding() const
{
    return m_lists->Holding();
}

TrackList *TMainForm::Queue() const
{
    return m_lists->Queue();
}

TrackList *TMainForm::Done() const
{
    return m_lists->Done();
}

TrackList *TMainForm::ActiveList() const
{
    QWidget *page = m_pgctrlFiles->currentWidget();
    if (page == m_tbshtFilesQueue)
        return Queue();
    if (page == m_tbshtFilesDone)
        return Done();
    return Holding();
}

int TMainForm::ActiveIndex() const
{
    return ActiveList()->currentIndex();
}

void TMainForm::ShowTrackDetails(TrackList *list, int index)
{
    if (m_detailsPanel)
        m_detailsPanel->ShowTrackDetails(list, index);
}

void TMainForm::ShowActiveTrackDetails()
{
    if (m_detailsPanel)
        m_detailsPanel->ShowActiveTrackDetails();
}

void TMainForm::SetTrackDetailsEditable(bool editable)
{
    if (m_detailsPanel)
        m_detailsPanel->SetTrackDetailsEditable(editable);
}

void TMainForm::setDetailsPanel(TrackDetailsPanel *panel)
{
    m_detailsPanel = panel;
    if (panel)
        m_detailsArea->layout()->addWidget(panel);
}

void TMainForm::pgctrlFilesChange()
{
    TrackList *list = ActiveList();
    if (list->currentIndex() < 0 && !list->isEmpty())
        list->setCurrentIndex(0);
    SetTrackDetailsEditable(list == Holding());
    ShowActiveTrackDetails();
}

void TMainForm::hlstbxFilesClick(TrackList *list)
{
    const int index = list->currentIndex();
    if (index < 0)
        return;
    // Only Holding's tracks have their names and folders edited here.
    SetTrackDetailsEditable(list == Holding());
    ShowTrackDetails(list, index);
}

void TMainForm::pmnuFileListPopup()
{
    TrackList *list = ActiveList();
    const bool holding = list == Holding();
    m_pmnuFileListRename->setEnabled(holding);
    m_pmnuFileListAdd->setEnabled(holding);
    m_pmnuFileListRemove->setEnabled(holding);
    m_pmnuFileListEnqueue->setEnabled(holding);
    m_pmnuFileListDequeue->setEnabled(list == Queue() && m_lists->CanDequeue());
}

void TMainForm::tbbtnFilesRemoveClick()
{
    m_lists->ConfirmRemoveTrack(ActiveList(), ActiveIndex(), [this](const QString &text, const QString &caption) {
        return m_prompt->askYesNo(text, caption);
    });
    // The list's current entry has moved on to a neighbour: the panel shows
    // that one, so what the user types next edits the track in view.
    ShowActiveTrackDetails();
}

void TMainForm::pmnuFileListRemoveClick()
{
    tbbtnFilesRemoveClick();
}

void TMainForm::pmnuFileListEnqueueClick()
{
    m_lists->EnqueueSelected();
    ShowActiveTrackDetails();
}

void TMainForm::pmnuFileListDequeueClick()
{
    m_lists->DequeueSelected();
    ShowActiveTrackDetails();
}

void TMainForm::tbbtnFilesSearchClick()
{
    // The dialog's stores (its options, the "Searching..." window's
    // placement) report a store that cannot be written through this window's prompt.
    class Store : public DialogStore
    {
    public:
        Store(QWidget *window, FormStorage storage, Prompt *prompt)
            : m_storage(window, std::move(storage), [prompt](const QString &text) { prompt->showError(text); })
        {}
        bool windowShown() override { return m_storage.windowShown(); }
        void windowClosed() override { m_storage.windowClosed(); }
        void windowDestroyed() override { m_storage.windowDestroyed(); }

    private:
        WindowStorage m_storage;
    };
    Prompt *prompt = m_prompt;
    const DialogStoreFactory bindStore = [prompt](QWidget *window, FormStorage storage) {
        return std::unique_ptr<DialogStore>(std::make_unique<Store>(window, std::move(storage), prompt));
    };

    // Whichever button closed the dialog, its accepted files (none after
    // Cancel) become Holding tracks, first to last, repeats included.
    TfrmLocateFiles dialog(this, bindStore, SettingsLocation::standard(), this);
    m_dialogs->exec(&dialog);
    std::vector<TrackPtr> tracks;
    const QStringList &files = dialog.AcceptedFiles();
    tracks.reserve(size_t(files.size()));
    for (const QString &file : files)
        tracks.push_back(MakeTrackFromFile(QDir::toNativeSeparators(file)));
    Holding()->addAll(std::move(tracks));
}

void TMainForm::pmnuFileListAddClick()
{
    tbbtnFilesSearchClick();
}

void TMainForm::pmnuFileListRenameClick()
{
    TfileInfo *track = Holding()->at(Holding()->currentIndex());
    if (!track)
        return;
    TfrmRename dialog(this);
    dialog.setNewName(track->OutputFileName);
    if (m_dialogs->exec(&dialog) != QDialog::Accepted)
        return;
    // The track may have left Holding while the dialog was open.
    if (Holding()->indexOf(track) < 0)
        return;
    const QString name = dialog.newName();
    // An empty name would make the MP3's path the folder itself.
    if (name.trimmed().isEmpty())
        return;
    track->OutputFileName = name;
    if (ActiveList() == Holding())
        ShowActiveTrackDetails();
}

void TMainForm::tbbtnFilesAddClick()
{
    MusicFileDialog dialog(m_favorites.get(), this);
    if (m_favorites->isEmpty() && !m_lastMusicFolder.isEmpty())
        dialog.setDirectory(m_lastMusicFolder);
    if (m_dialogs->exec(&dialog) != QDialog::Accepted)
        return;
    m_lastMusicFolder = dialog.directory().absolutePath();
    std::vector<TrackPtr> tracks;
    const QStringList files = dialog.selectedFiles();
    for (const QString &file : files)
        tracks.push_back(MakeTrackFromFile(QDir::toNativeSeparators(file)));
    Holding()->addAll(std::move(tracks));
}

void TMainForm::mdDropFilesFilesDroped(const QStringList &paths)
{
    // The names are taken from the last to the first; no name is refused.
    std::vector<TrackPtr> tracks;
    tracks.reserve(size_t(paths.size()));
    for (auto it = paths.crbegin(); it != paths.crend(); ++it)
        tracks.push_back(MakeTrackFromFile(QDir::toNativeSeparators(*it)));
    Holding()->addAll(std::move(tracks));
}

// ---------------------------------------------------------------- batch files

QStringList TMainForm::batchNameFilters()
{
    // "All Files" is "*": Qt's "*.*" would hide names without a dot.
    return {QStringLiteral("Marlisk Bacth (*.mkb)"), QStringLiteral("All Files (*)")};
}

QString TMainForm::chooseBatchFile(bool save)
{
    QFileDialog dialog(this);
    dialog.setObjectName(save ? QStringLiteral("SaveDialog") : QStringLiteral("OpenDialog"));
    dialog.setNameFilters(batchNameFilters());
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setSizeGripEnabled(true);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("mkb"));
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (m_dialogs->exec(&dialog) != QDialog::Accepted)
        return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().value(0));
}

void TMainForm::FileNew()
{
    m_lists->ClearHolding();
    m_lists->ClearQueue();
    m_lists->ClearDone();
    m_batchFileName.clear();
}

void TMainForm::FileOpen()
{
    const QString path = chooseBatchFile(false);
    if (!path.isEmpty())
        LoadBatchFile(path);
}

void TMainForm::FileSave()
{
    if (m_batchFileName.isEmpty())
        FileSaveAs();
    else
        SaveBatchFile(m_batchFileName);
}

void TMainForm::FileSaveAs()
{
    const QString path = chooseBatchFile(true);
    if (!path.isEmpty())
        SaveBatchFile(path);
}

void TMainForm::SaveBatchFile(const QString &path)
{
    m_batchFileName = path;
    BatchFile::SaveBatchFile(path, *Holding());
}

void TMainForm::LoadBatchFile(const QString &path)
{
    m_batchFileName = path;
    m_MRUManager->add(path);
    try {
        Holding()->addAll(BatchFile::ReadBatchFile(path));
    } catch (...) {
        // Loading never reports anything; Holding keeps what it has.
    }
}

void TMainForm::MRUManagerClick(const QString &path)
{
    LoadBatchFile(path);
}

void TMainForm::rebuildRecentFiles()
{
    m_FileRecentFiles->clear();
    const QStringList &paths = m_MRUManager->paths();
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths.at(i);
        // An "&" in the path is shown, not taken as an accelerator.
        QString shown = path;
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *item = m_FileRecentFiles->addAction(RecentFiles::caption(i, shown));
        item->setObjectName(QStringLiteral("MRUManagerItem%1").arg(i));
        item->setData(path);
        connect(item, &QAction::triggered, this,
                [this, path] { runGuarded(m_prompt, [&] { MRUManagerClick(path); }); });
    }
    m_FileRecentFiles->menuAction()->setEnabled(!paths.isEmpty());
}

// ---------------------------------------------------------------- files from outside

void TMainForm::openPaths(const QStringList &paths)
{
    runGuarded(m_prompt, [&] {
        std::vector<TrackPtr> tracks;
        QStringList refused;
        for (const QString &given : paths) {
            const QString path = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(given).absoluteFilePath()));
            switch (fileKindOf(path)) {
            case FileKind::Audio:
                tracks.push_back(MakeTrackFromFile(path));
                break;
            case FileKind::BatchFile:
                LoadBatchFile(path);
                break;
            case FileKind::Missing:
                refused << QStringLiteral("%1 (not found)").arg(path);
                break;
            case FileKind::Unreadable:
                refused << QStringLiteral("%1 (cannot be read)").arg(path);
                break;
            case FileKind::Other:
                refused << QStringLiteral("%1 (not a WAV, AIFF or batch file)").arg(path);
                break;
            }
        }
        Holding()->addAll(std::move(tracks));

        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
        if (!refused.isEmpty())
            m_prompt->showError(QStringLiteral("These files were not added:") + QLatin1Char('\n') +
                                refused.join(QLatin1Char('\n')));
    });
}

// ---------------------------------------------------------------- other commands

QPrinter *TMainForm::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    return m_printer.get();
}

void TMainForm::FilePrint()
{
    // The dialog is shown and whatever the user answers nothing is printed.
    QPrintDialog dialog(printer(), this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    m_dialogs->exec(&dialog);
}

void TMainForm::FilePrintSetup()
{
    // The printer setup affects nothing else.
    QPageSetupDialog dialog(printer(), this);
    dialog.setObjectName(QStringLiteral("PrintSetupDialog"));
    m_dialogs->exec(&dialog);
}

void TMainForm::FileViewLogClick()
{
    // The action is checkable, so its check mark has already toggled; nothing depends on it.
}

void TMainForm::FileExit()
{
    close();
}

void TMainForm::EditUndo() {}

void TMainForm::EditCut() {}

void TMainForm::EditCopy() {}

void TMainForm::EditPaste() {}

// The help items stay disabled: there is no help file.
void TMainForm::HelpContents() {}

void TMainForm::HelpSearch() {}

void TMainForm::HelpHowToUse() {}

void TMainForm::HelpAbout()
{
    showAboutBox();
}

// ---------------------------------------------------------------- start, settings and information windows

void TMainForm::StartProgram(const SettingsLocation &location)
{
    m_settingsLocation = location;
    FormStorage storage = MainSettings::formStorage(location);
    storage.setStoredProps(bindStoredProps(this, MainSettings::storedEntries()));
    storage.setRecentFiles(m_MRUManager, MainSettings::RecentFilesSubKey);
    m_FormStorage = std::make_unique<WindowStorage>(this, std::move(storage),
                                                    [this](const QString &text) { m_prompt->showError(text); });
    m_showsAboutBoxOnClose = true;

    // The window does not appear before the about box is closed.
    showAboutBox();
    auto info =
        std::make_unique<TfrmQuickInfo>(m_settingsLocation, [this](const QString &text) { m_prompt->showError(text); });
    if (info->ShowAtStartup()) {
        info->show();
        m_quickInfos.push_back(std::move(info));
    }
}

void TMainForm::showAboutBox()
{
    TfrmVelAboutBox box(this);
    box.Company = QStringLiteral("Ostrafin");
    box.Author = QString::fromLatin1(AuthorCaption);
    box.Copyright = QStringLiteral("1999");
    box.AddressStreet1 = QStringLiteral("Ostrafin");
    box.AddressStreet2 = QStringLiteral("1 Example Street");
    box.AddressCity = QStringLiteral("Exampleton");
    box.AddressState = QStringLiteral("EX");
    box.AddressPostalCode = QStringLiteral("00000");
    box.AddressCountry = QStringLiteral("Exampleland");
    box.Title = QStringLiteral("Marlisk");
    box.Description = QStringLiteral(
        "This application is designed to be a front-end for the blade encoder DLL for MP3's! It supports encoding of "
        "both WAV and AIF files, drag and drop, directory searching, and much more.");
    m_dialogs->exec(&box);
}

void TMainForm::popbtnInfoClick()
{
    // Another window at every press, also when one is open already.
    auto info =
        std::make_unique<TfrmQuickInfo>(m_settingsLocation, [this](const QString &text) { m_prompt->showError(text); });
    info->show();
    m_quickInfos.push_back(std::move(info));
}

std::vector<TfrmQuickInfo *> TMainForm::quickInfoWindows() const
{
    std::vector<TfrmQuickInfo *> windows;
    for (const auto &info : m_quickInfos)
        windows.push_back(info.get());
    return windows;
}

void TMainForm::tlbrMainClose()
{
    if (m_tlbrMain->isFloating())
        addToolBar(Qt::TopToolBarArea, m_tlbrMain);
    m_tlbrMain->show();
}

QMenu *TMainForm::createPopupMenu()
{
    return nullptr;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    runGuarded(m_prompt, [&] {
        // A running encode stops after its current chunk before saving (whose
        // error box could run the event loop); then the settings are saved,
        // before the close handler.
        m_queueDriver->Shutdown();
        if (m_FormStorage)
            m_FormStorage->windowClosed();
        FormClose(event);
        // The program ends with this window, and the notes windows still open
        // end with it, destroyed without having closed (the application's quit
        // would otherwise close them first).
        if (event->isAccepted())
            m_quickInfos.clear();
    });
}

void TMainForm::FormClose(QCloseEvent *event)
{
    // A running encode stops after its current chunk before anything else here
    // can run the event loop and deliver its events to a closing window.
    m_queueDriver->Shutdown();
    if (m_showsAboutBoxOnClose)
        showAboutBox();
    event->accept();
}

bool TMainForm::CancelRequest() const
{
    return m_queueDriver->CancelRequest();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    // The stored settings come back when the window is first shown, just
    // before its show handler.
    if (m_FormStorage && !m_FormStorage->storage().isRestored())
        m_FormStorage->windowShown();
    runGuarded(m_prompt, [this] { FormShow(); });
}

void TMainForm::FormShow()
{
    m_queueDriver->chbxUseDLLClick(m_settingsPages->chbxUseDLL()->isChecked());
}

// ---------------------------------------------------------------- status bar and hints

QString TMainForm::statusText() const
{
    return m_statusText->text();
}

void TMainForm::setStatusText(const QString &text)
{
    m_statusText->setText(text);
}

void TMainForm::ShowHint(const QString &longHint)
{
    setStatusText(longHint);
}

void TMainForm::updateClock()
{
    m_clock->setText(QLocale::system().toString(QTime::currentTime(), longTimeFormat()));
}

bool TMainForm::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        // Leaving a control with a hint: the control under the mouse, or the
        // nearest one containing it, may have a hint of its own.
        if (tip.isEmpty())
            tip = nearestLongHint(QApplication::widgetAt(QCursor::pos()));
        ShowHint(tip);
        return true;
    }
    return QMainWindow::event(event);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && isTextBox(watched)) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->window() == this) {
            const QKeyCombination key = static_cast<QKeyEvent *>(event)->keyCombination();
            if (key == QKeyCombination(Qt::ControlModifier, Qt::Key_X) ||
                key == QKeyCombination(Qt::ControlModifier, Qt::Key_V)) {
                // Cut and paste belong to the text box, read-only ones included.
                event->accept();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
