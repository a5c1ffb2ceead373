// The main window's handlers. Its controls are built elsewhere, in panes
// that hold object names, captions, hints and icons together:
//   MainActions      menus, both toolbars and the file lists' pop-up menu
//   FileListsPane    the page control with the Holding, Queue and Done lists
//   InformationPane  the information group below the lists
//   StatusBarPane    the status bar with its gauges and clock
//   CentralPane      the two columns and the splitter, and the window's size
// Panes in code rather than a Designer form: the lists, the hint texts split
// into tooltip and status tip, and the sizes worked out from the fonts all
// need code anyway, and a pane class keeps each group's building readable in
// one place. Here the window creates the panes, connects their controls to
// the handlers (connectHandlers) and keeps everything else it does.

#include "app/TMainForm.h"

#include "app/CentralPane.h"
#include "app/FileListsPane.h"
#include "app/InformationPane.h"
#include "app/MainActions.h"
#include "app/MarliskApplication.h"
#include "app/SettingsPages.h"
#include "app/StatusBarPane.h"
#include "app/SystemPage.h"
#include "app/TrackDetailsPanel.h"
#include "app/TrackListView.h"
#include "app/UnsavedHolding.h"
#include "app/WindowRun.h"
#include "dialogs/BatchFileDialog.h"
#include "dialogs/MusicFileDialog.h"
#include "dialogs/TfrmLocateFiles.h"
#include "dialogs/TfrmQuickInfo.h"
#include "dialogs/TfrmRename.h"
#include "dialogs/TfrmVelAboutBox.h"
#include "queue/QueueDriver.h"
#include "scan/TrackGathering.h"
#include "settings/FavoriteFolders.h"
#include "settings/MainSettings.h"
#include "settings/RecentFiles.h"
#include "tracks/BatchFile.h"
#include "tracks/InputIntake.h"
#include "tracks/TfileInfo.h"
#include "tracks/TrackLists.h"
#include "widgets/DialogHost.h"
#include "widgets/Hint.h"
#include "widgets/Prompt.h"
#include "widgets/StoredProperties.h"
#include "widgets/WindowStorage.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QSettings>
#include <QShowEvent>
#include <QStatusTipEvent>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <utility>

namespace {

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
        m_ownPrompt = std::make_unique<MessageBoxPrompt>(this, MarliskApplication::title());
        m_prompt = m_ownPrompt.get();
    }
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<DialogHost>();
        m_dialogs = m_ownDialogs.get();
    }

    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(MarliskApplication::mainCaption());
    m_MRUManager->setObjectName(QStringLiteral("MRUManager"));

    m_actions = std::make_unique<MainActions>(this);
    m_files = new FileListsPane(m_lists);
    m_information = new InformationPane;
    m_statusBar = new StatusBarPane(this);
    setStatusBar(m_statusBar);
    m_central = new CentralPane(m_actions->tbFiles, m_files, m_information);
    setCentralWidget(m_central);
    setDetailsPanel(new TrackDetailsPanel([this] { return ActiveList(); }));

    // Encoding: the settings pages under the details, and the queue driver
    // that runs the Queue through the encoder with their options.
    m_settingsPages = new SettingsPages;
    m_central->settingsArea()->layout()->addWidget(m_settingsPages);
    m_systemPage = new SystemPage(m_prompt);
    m_systemPage->addTo(m_settingsPages);
    m_run = new WindowRun(
        m_lists, m_prompt, m_settingsPages, m_statusBar, m_files, [this] { return m_detailsPanel; }, this);
    m_queueDriver = m_run->driver();
    connect(m_run, &WindowRun::statusTextChanged, this, &TMainForm::setStatusText);
    // A restore of the settings that changes "Use DLL" runs its handler like a click.
    connect(m_settingsPages->chbxUseDLL(), &QCheckBox::toggled, this, &TMainForm::chbxUseDLLClick);

    connectHandlers();
    connect(m_MRUManager, &RecentFiles::changed, this, &TMainForm::rebuildRecentFiles);
    rebuildRecentFiles();

    // Ctrl+X and Ctrl+V stay with a text box that has the focus.
    qApp->installEventFilter(this);

    m_batchFileName.clear();
    m_central->fitWindowSize();
}

TMainForm::~TMainForm()
{
    if (qApp)
        qApp->removeEventFilter(this);
    if (m_FormStorage)
        m_FormStorage->windowDestroyed();
}

// ---------------------------------------------------------------- wiring

void TMainForm::connectGuarded(QAction *action, void (TMainForm::*handler)())
{
    connect(action, &QAction::triggered, this, [this, handler] { runGuarded(m_prompt, [&] { (this->*handler)(); }); });
}

void TMainForm::connectHandlers()
{
    const MainActions &a = *m_actions;
    const std::pair<QAction *, void (TMainForm::*)()> commands[] = {
        {a.FileNewItem, &TMainForm::FileNew},
        {a.FileOpenItem, &TMainForm::FileOpen},
        {a.FileSaveItem, &TMainForm::FileSave},
        {a.FileSaveAsItem, &TMainForm::FileSaveAs},
        {a.FilePrintItem, &TMainForm::FilePrint},
        {a.FilePrintSetupItem, &TMainForm::FilePrintSetup},
        {a.FileViewLog, &TMainForm::FileViewLogClick},
        {a.FileExitItem, &TMainForm::FileExit},
        {a.EditUndoItem, &TMainForm::EditUndo},
        {a.EditCutItem, &TMainForm::EditCut},
        {a.EditCopyItem, &TMainForm::EditCopy},
        {a.EditPasteItem, &TMainForm::EditPaste},
        {a.HelpContentsItem, &TMainForm::HelpContents},
        {a.HelpSearchItem, &TMainForm::HelpSearch},
        {a.HelpHowToUseItem, &TMainForm::HelpHowToUse},
        {a.HelpAboutItem, &TMainForm::HelpAbout},
        {a.sbtnNew, &TMainForm::FileNew},
        {a.sbtnOpen, &TMainForm::FileOpen},
        {a.sbtnSave, &TMainForm::FileSave},
        {a.sbtnSaveAs, &TMainForm::FileSaveAs},
        {a.sbtnExit, &TMainForm::FileExit},
        {a.tbbtnFilesAdd, &TMainForm::tbbtnFilesAddClick},
        {a.tbbtnFilesAddFolder, &TMainForm::tbbtnFilesAddFolderClick},
        {a.pmnuFileListPreview, &TMainForm::pmnuFileListPreviewClick},
        {a.tbbtnFilesRemove, &TMainForm::tbbtnFilesRemoveClick},
        {a.tbbtnFilesSearch, &TMainForm::tbbtnFilesSearchClick},
        {a.pmnuFileListRename, &TMainForm::pmnuFileListRenameClick},
        {a.pmnuFileListAdd, &TMainForm::pmnuFileListAddClick},
        {a.pmnuFileListRemove, &TMainForm::pmnuFileListRemoveClick},
        {a.pmnuFileListEnqueue, &TMainForm::pmnuFileListEnqueueClick},
        {a.pmnuFileListDequeue, &TMainForm::pmnuFileListDequeueClick},
    };
    for (const auto &[action, handler] : commands)
        connectGuarded(action, handler);
    connect(a.tbbtnStartEncode, &QAction::triggered, this, &TMainForm::tbbtnStartEncodeClick);
    connect(a.tbbtnCancelEncode, &QAction::triggered, this, &TMainForm::tbbtnCancelEncodeClick);

    // Closing or hiding the main toolbar docks it back at the top, shown. The
    // toolbar also hides itself for a moment while it starts or stops
    // floating, so it is looked at again once that is over.
    connect(a.tlbrMain, &QToolBar::visibilityChanged, this, [this](bool visible) {
        if (visible)
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_actions->tlbrMain->isHidden())
                    runGuarded(m_prompt, [&] { tlbrMainClose(); });
            },
            Qt::QueuedConnection);
    });

    connect(m_files->hlstbxFilesWaiting(), &TrackListView::filesDropped, this,
            [this](const QStringList &paths) { runGuarded(m_prompt, [&] { mdDropFilesFilesDroped(paths); }); });

    // A click on a list, or a move of its current entry with the keyboard,
    // shows that list's current track.
    const std::pair<TrackListView *, TrackList *> clicks[] = {{m_files->hlstbxFilesWaiting(), Holding()},
                                                              {m_files->hlstbxFilesQueue(), Queue()},
                                                              {m_files->hlstbxFilesDone(), Done()}};
    for (const auto &[view, list] : clicks) {
        auto run = [this, list = list] { runGuarded(m_prompt, [&] { hlstbxFilesClick(list); }); };
        connect(view, &QAbstractItemView::clicked, this, run);
        connect(view, &TrackListView::currentMovedByKey, this, run);
        connect(view, &TrackListView::currentChosenForMenu, this, run);
    }

    connect(m_files, &QTabWidget::currentChanged, this, [this] { runGuarded(m_prompt, [&] { pgctrlFilesChange(); }); });

    connect(a.pmnuFileList, &QMenu::aboutToShow, this, [this] { runGuarded(m_prompt, [&] { pmnuFileListPopup(); }); });
    connect(m_files, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_actions->pmnuFileList->popup(m_files->mapToGlobal(pos)); });

    connect(m_information->popbtnInfo(), &QToolButton::clicked, this,
            [this] { runGuarded(m_prompt, [this] { popbtnInfoClick(); }); });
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
    return m_files->listShown();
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
        m_central->detailsArea()->layout()->addWidget(panel);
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
    m_actions->pmnuFileListRename->setEnabled(holding);
    m_actions->pmnuFileListAdd->setEnabled(holding);
    m_actions->pmnuFileListRemove->setEnabled(holding);
    m_actions->pmnuFileListEnqueue->setEnabled(holding);
    m_actions->pmnuFileListDequeue->setEnabled(list == Queue() && m_lists->CanDequeue());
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
    Prompt *prompt = m_prompt;
    const DialogStoreFactory bindStore =
        windowStorageFactory([prompt](const QString &text) { prompt->showError(text); });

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
    dialog.setNewName(track->OutputFileName());
    if (m_dialogs->exec(&dialog) != QDialog::Accepted)
        return;
    // The track may have left Holding while the dialog was open.
    if (Holding()->indexOf(track) < 0)
        return;
    const QString name = dialog.newName();
    // An empty name would make the MP3's path the folder itself.
    if (name.trimmed().isEmpty())
        return;
    track->setOutputFileName(name);
    if (ActiveList() == Holding())
        ShowActiveTrackDetails();
}

void TMainForm::tbbtnFilesAddClick()
{
    // The dialog opens where files were last added from (or in the newest
    // favourite); that folder and the favourites are kept between runs.
    MusicFileDialog dialog(m_favorites.get(), this);
    if (m_dialogs->exec(&dialog) == QDialog::Accepted) {
        m_favorites->setLastFolder(dialog.directory().absolutePath());
        QStringList files;
        const QStringList selected = dialog.selectedFiles();
        for (const QString &file : selected)
            files << QDir::toNativeSeparators(file);
        showNotAdded(takeInFiles(files));
    }
    m_favorites->save();
}

void TMainForm::pmnuFileListPreviewClick()
{
    // The Queue's tracks, or Holding's when the Queue is empty (Start then offers to queue them).
    m_run->showPreview(Queue()->isEmpty() ? Holding() : Queue(), m_dialogs, this);
}

void TMainForm::tbbtnFilesAddFolderClick()
{
    // A folder's audio files join Holding as a dropped folder's do, keeping their tree.
    const QString folder = MusicFileDialog::chooseFolder(m_dialogs, this, m_favorites->lastFolder());
    if (!folder.isEmpty())
        showNotAdded(takeInFiles({folder}));
}

void TMainForm::mdDropFilesFilesDroped(const QStringList &paths)
{
    // The names are taken from the last to the first. A name of bytes that are
    // not UTF-8 arrives with U+FFFD in it, and the intake refuses it.
    QStringList files;
    for (auto it = paths.crbegin(); it != paths.crend(); ++it)
        files << QDir::toNativeSeparators(*it);
    showNotAdded(takeInFiles(files));
}

QStringList TMainForm::takeInFiles(const QStringList &paths)
{
    // Gathered as "marlisk --encode" gathers them; a folder's files are
    // looked at now, so what is not audio is named at once.
    GatherOptions options;
    options.readBatchFiles = false;
    options.checkFolderFiles = true;
    TrackGathering gathering = gatherTracks(paths, options);
    std::vector<TrackPtr> tracks;
    for (GatheredTrack &gathered : gathering.tracks)
        tracks.push_back(std::move(gathered.track));
    Holding()->addAll(std::move(tracks));
    for (const QString &batchFile : gathering.batchFiles)
        LoadBatchFile(batchFile);
    QStringList refused;
    for (const Refusal &refusal : gathering.refused)
        refused << QStringLiteral("%1: %2").arg(refusal.shownPath, refusal.reason);
    return refused;
}

void TMainForm::showNotAdded(const QStringList &refused)
{
    if (!refused.isEmpty())
        m_prompt->showError(QStringLiteral("These files were not added:") + QLatin1Char('\n') +
                            refused.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------- batch files

QString TMainForm::chooseBatchFile(bool save)
{
    BatchFileDialog dialog(save ? BatchFileDialog::Purpose::Save : BatchFileDialog::Purpose::Open, this);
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
    // The track shown is gone with its list.
    if (m_detailsPanel)
        m_detailsPanel->ShowNoTrack();
    // Nothing of an earlier run stays in the status bar.
    if (!m_queueDriver->isEncoding())
        setStatusText(QStringLiteral("Ready"));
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
    m_actions->FileRecentFiles->clear();
    const QStringList &paths = m_MRUManager->paths();
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths.at(i);
        // An "&" in the path is shown, not taken as an accelerator.
        QString shown = path;
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *item = m_actions->FileRecentFiles->addAction(RecentFiles::caption(i, shown));
        item->setObjectName(QStringLiteral("MRUManagerItem%1").arg(i));
        item->setData(path);
        connect(item, &QAction::triggered, this,
                [this, path] { runGuarded(m_prompt, [&] { MRUManagerClick(path); }); });
    }
    m_actions->FileRecentFiles->menuAction()->setEnabled(!paths.isEmpty());
}

// ---------------------------------------------------------------- files from outside

void TMainForm::openPaths(const QStringList &paths)
{
    runGuarded(m_prompt, [&] {
        QStringList files;
        for (const QString &given : paths)
            files << QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(given).absoluteFilePath()));
        const QStringList refused = takeInFiles(files);

        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
        showNotAdded(refused);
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
    // Qt's own file dialogs keep their history, last folder and view in a
    // "QtProject" store of the user's; it goes into this program's folder,
    // beside its other stores, instead of one shared by every Qt program.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, location.folder());
    FormStorage storage = MainSettings::formStorage(location);
    storage.setStoredProps(bindStoredProps(this, MainSettings::storedEntries()));
    storage.setRecentFiles(m_MRUManager, MainSettings::RecentFilesSubKey);
    m_FormStorage = std::make_unique<WindowStorage>(this, std::move(storage),
                                                    [this](const QString &text) { m_prompt->showError(text); });
    m_favorites->keepIn(FavoriteFolders::store(location));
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
    box.Author = InformationPane::authorCaption();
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

void TMainForm::tlbrMainClose()
{
    if (m_actions->tlbrMain->isFloating())
        addToolBar(Qt::TopToolBarArea, m_actions->tlbrMain);
    m_actions->tlbrMain->show();
}

QMenu *TMainForm::createPopupMenu()
{
    return nullptr;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    runGuarded(m_prompt, [&] {
        // Holding's tracks are not lost without asking; Cancel keeps the window.
        if (!unsavedholding::mayClose(
                *m_prompt, *Holding(), [this] { return m_batchFileName; }, [this] { FileSave(); })) {
            event->ignore();
            return;
        }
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
    chbxUseDLLClick(m_settingsPages->chbxUseDLL()->isChecked());
}

void TMainForm::tbbtnStartEncodeClick()
{
    m_run->start();
}

void TMainForm::tbbtnCancelEncodeClick()
{
    m_queueDriver->cancelEncoding();
}

void TMainForm::chbxUseDLLClick(bool checked)
{
    m_queueDriver->useLibraryChanged(checked);
}

// ---------------------------------------------------------------- status bar and hints

void TMainForm::setStatusText(const QString &text)
{
    m_standingText = text;
    m_statusBar->setStatusText(text);
}

void TMainForm::ShowHint(const QString &longHint)
{
    // Where nothing under the pointer has a hint (the lists, the status bar
    // itself) panel 0 says again where the run stands: "Encoding: ...", the
    // last run's summary or "Ready", which hints only cover for a while.
    m_statusBar->setStatusText(longHint.isEmpty() ? m_standingText : longHint);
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
    if (m_central && m_central->wheelScrollsColumn(watched, event))
        return true;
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
