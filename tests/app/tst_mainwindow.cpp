// The main window driven through its own controls: menus, toolbars, the file
// lists with their pop-up menu and drops, batch files, the rename dialog, the
// status bar and the application's error guard.

#include "ScriptedDialogHost.h"
#include "ScriptedPrompt.h"
#include "app/CentralPane.h"
#include "app/MarliskApplication.h"
#include "app/RunProgressPanel.h"
#include "app/TMainForm.h"
#include "app/TrackListView.h"
#include "dialogs/BatchFileDialog.h"
#include "dialogs/MusicFileDialog.h"
#include "dialogs/TfrmRename.h"
#include "queue/LocalTimeText.h"
#include "settings/FavoriteFolders.h"
#include "settings/RecentFiles.h"
#include "tracks/BatchFile.h"
#include "tracks/TfileInfo.h"
#include "tracks/TrackLists.h"
#include "widgets/Hint.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <csignal>
#include <functional>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>

namespace {

// The window, found through its controls' object names.
struct Window
{
    // Collects what the form asks and reports: tests read back its questions, captions, errors and
    // unexpectedQuestions, and script the next reply beforehand with answer, answerYes, answerNo
    // or answerCancel.
    ScriptedPrompt prompt;
    // Receives the dialogs the form runs: each handler queued with enqueue, or each refusal queued
    // with reject, is given the next dialog and returns its result code; shown, classes,
    // answersLeft and unexpectedDialogs are read afterwards.
    ScriptedDialogHost dialogs;
    // Declared after prompt and dialogs on purpose: members are built in declaration order, so
    // both exist before the form receives their addresses, and they are destroyed after it. Moving
    // this member above them would hand the form objects not yet constructed.
    TMainForm form{&prompt, &dialogs};

    // Looks a descendant of the form up by object name, searching recursively. On a miss it logs
    // the wanted class and name and returns null; most callers use the result at once, so the
    // warning in the log is what identifies a renamed control.
    template <typename T = QAction>
    T *find(const char *name)
    {
        T *object = form.findChild<T *>(QString::fromLatin1(name));
        if (!object)
            qWarning("no %s named %s", T::staticMetaObject.className(), name);
        return object;
    }
    // Lookups by the object names the form gives its controls, so every test reaches a control
    // through one spelling of its name.
    QAction *action(const char *name) { return find<QAction>(name); }
    TrackListView *list(const char *name) { return find<TrackListView>(name); }
    QTabWidget *tabs() { return find<QTabWidget>("pgctrlFiles"); }
    // Panel 0 is a label of its own, not QStatusBar's message area; hints and run status are
    // written there, as hintsReachStatusPanel shows.
    QString statusText() { return find<QLabel>("StatusBarPanel0")->text(); }
    QProgressBar *gauge() { return find<QProgressBar>("StatusBarPanel1"); }
    QWidget *detailsArea() { return find<QWidget>("detailsArea"); }
    QWidget *settingsArea() { return find<QWidget>("settingsArea"); }
    // What the details panel shows: the input file name of its track, and
    // whether its file and folder boxes take edits.
    QString details()
    {
        // The file box is a compound widget whose first QLineEdit child holds the name, and the
        // box's own enabled state decides the suffix. With no track shown this yields " editable"
        // or " read-only" with a leading space, which tabSwitching compares against.
        auto *box = find<QWidget>("fledtWAVFile");
        return box->findChild<QLineEdit *>()->text() + (box->isEnabled() ? " editable" : " read-only");
    }
    // Goes straight to the track lists, past every control, so no prompt or dialog is raised and
    // the paths need not exist on disk; each path becomes one track record.
    void addHolding(const QStringList &paths)
    {
        for (const QString &path : paths)
            form.lists()->AddToHolding(MakeTrackFromFile(path));
    }
    // Same as addHolding, appending to Queue through the lists object with no check on the files.
    void addQueue(const QStringList &paths)
    {
        for (const QString &path : paths)
            form.lists()->AddToQueue(MakeTrackFromFile(path));
    }
    // Same as addHolding, for the Done list.
    void addDone(const QStringList &paths)
    {
        for (const QString &path : paths)
            form.lists()->AddToDone(MakeTrackFromFile(path));
    }
    // Setting the tab's index is all a test does to switch lists; the tests rely on the form
    // following the tab change to set its active list, current entry and details, as tabSwitching
    // checks.
    void showTab(int index) { tabs()->setCurrentIndex(index); }
    // Needed wherever a test sends keys, moves the real cursor or right-clicks: shortcuts and
    // status tips reach only an active window. Returns false if the window system did not activate
    // the form within QTest's default wait.
    bool showAndActivate()
    {
        form.show();
        QApplication::setActiveWindow(&form);
        return QTest::qWaitForWindowActive(&form);
    }
};

// The entries as the list shows them, in list order, so a whole list is compared in one QCOMPARE.
QStringList texts(const TrackList *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->text(i);
    return result;
}

// Flattens a menu into one string: each action's text with its '&' markers kept and each separator
// as "-", joined by '|'. A menu of New, a separator and Exit gives "&New|-|E&xit".
QString menuLayout(const QMenu *menu)
{
    QStringList items;
    for (const QAction *action : menu->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return items.join(QLatin1Char('|'));
}

// By default the opening of a WAV file: enough for the window to take it as audio.
void touch(const QString &path, const QByteArray &content = QByteArray("RIFF\x04\0\0\0WAVE", 12))
{
    // Creates or truncates the file and writes the bytes. QVERIFY2 inside a void helper only
    // returns from the helper, so a failed open marks the test failed while the caller carries on;
    // callers pass plain text as content to get a file that is not audio.
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// A drop of these local paths on a list's viewport, as the file manager makes it.
bool dropOn(QListView *view, const QStringList &paths)
{
    // One file URL per local path, as a file manager puts them on a drag.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    // Both events are sent at the viewport's centre, the enter first so the view sees the drag
    // begin before the drop arrives. A QDropEvent starts out ignored, so the result is true only
    // when a handler accepted the drop.
    const QPoint pos = view->viewport()->rect().center();
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDropEvent drop(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    return drop.isAccepted();
}

} // namespace

// Each private slot is one QTest case run by qExec in declaration order; a slot with a _data twin
// runs once per row the twin adds, reading its columns with QFETCH.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void startState();
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();
    void openingWidthHasRoomForTheScrollBar();
    void wheelOverABoxScrollsTheColumn();
    void runPanelKeepsTheGaugeInPlace();
    void controlsWithoutTextHaveNames();
    void listsNamedByTheirTabs();
    void minimumSizeCutsNoControl_data();
    void minimumSizeCutsNoControl();
    void modeLineWholeAtEveryWidth_data();
    void modeLineWholeAtEveryWidth();
    void toolbarGlyphsReadableInEveryPalette_data();
    void toolbarGlyphsReadableInEveryPalette();
    void popupShowsTheButtonsKeys();
    void menuItems_data();
    void menuItems();
    void menuLayouts_data();
    void menuLayouts();
    void toolbarButtons_data();
    void toolbarButtons();
    void commandsThatChangeNothing();
    void hintSplitting_data();
    void hintSplitting();
    void hintsReachStatusPanel();
    void statusBarPanels();
    void statusTextShowsWholeHints();
    void informationGroup();
    void dropOnHolding();
    void dropOnQueueOrDone_data();
    void dropOnQueueOrDone();
    void dropTakesOnlyAudio();
    void removeTrack_data();
    void removeTrack();
    void removeOnlyFocusedTrack();
    void removeFromEmptyListAsksNothing_data();
    void removeFromEmptyListAsksNothing();
    void removeButtonWorksOnEveryTab();
    void popupEnabling_data();
    void popupEnabling();
    void popupOpensOnRightClick();
    void tabSwitching_data();
    void tabSwitching();
    void listClicks();
    void rightClickShowsTheTrackItActsOn();
    void enqueueAndDequeueThroughPopup();
    void typingAfterTrackLeavesHolding_data();
    void typingAfterTrackLeavesHolding();
    void listsScrollSideways();
    void recentFiles();
    void recentFileChosenLoadsIt();
    void fileNewClearsEverything();
    void saveAndOpen();
    void saveFailureShowsErrorAndKeepsOldFile();
    void mainToolbarCannotBeHidden();
    void mainToolbarFloatsAndDocksBack();
    void renameThroughHost_data();
    void renameThroughHost();
    void renameDialogRunsModally();
    void shortcuts_data();
    void shortcuts();
    void fileButtonsFromTheKeyboard_data();
    void fileButtonsFromTheKeyboard();
    void favoriteFolders();
    void musicFileDialog();
    void fileDialogsShowTheirColumns_data();
    void fileDialogsShowTheirColumns();
    void addFilesByDialog();
    void addFolderByDialog();
    void guardShowsEscapedExceptions();
    void leavingWithUnsavedHolding_data();
    void leavingWithUnsavedHolding();
};

void TestMainWindow::startState()
{
    Window w;
    // The form's caption and the application's title are separate strings and are checked
    // separately.
    QCOMPARE(w.form.windowTitle(), QStringLiteral("Marlisk v3.01a"));
    QCOMPARE(MarliskApplication::title(), QStringLiteral("Marlisk v3.0"));
    // A fresh window has no batch file, no pending cancel, and Holding (tab 0) as active list with
    // no current entry, shown by -1.
    QVERIFY(w.form.BatchFileName().isEmpty());
    QVERIFY(!w.form.CancelRequest());
    QCOMPARE(w.tabs()->currentIndex(), 0);
    QCOMPARE(w.form.ActiveList(), w.form.Holding());
    QCOMPARE(w.form.ActiveIndex(), -1);

    // A window that may be resized and maximised, down to a minimum size.
    QVERIFY(w.form.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(w.form.windowFlags() & Qt::WindowCloseButtonHint);
    // A valid minimum smaller than the maximum in both directions is what leaves room to resize at
    // all.
    QVERIFY(w.form.minimumSize().isValid());
    QVERIFY(w.form.minimumSize().width() < w.form.maximumSize().width());
    QVERIFY(w.form.minimumSize().height() < w.form.maximumSize().height());

    // The right column keeps room for the details panel and the settings pages.
    QVERIFY(w.detailsArea() && w.detailsArea()->layout());
    // Both areas must carry a layout; shortcuts adds a text box to the details area's layout and
    // would fail without one.
    QVERIFY(w.settingsArea() && w.settingsArea()->layout());
    w.form.show();
    // Sizes and positions below only settle once the window has been laid out and exposed, so
    // nothing geometric is read before this wait.
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    // Shown on this screen, the window and its frame lie inside the screen's
    // available area.
    const QRect available = w.form.screen()->availableGeometry();
    // On failure the message gives frame width and height against the available width and height
    // in pixels.
    QVERIFY2(available.contains(w.form.frameGeometry()), qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                                                        .arg(w.form.frameGeometry().width())
                                                                        .arg(w.form.frameGeometry().height())
                                                                        .arg(available.width())
                                                                        .arg(available.height())));
    // The smallest room in pixels each of the two right-hand areas keeps once shown.
    QVERIFY(w.detailsArea()->width() >= 340 && w.detailsArea()->height() >= 260);
    QVERIFY(w.settingsArea()->width() >= 340 && w.settingsArea()->height() >= 300);
    // Exactly two panes: the first holds the tab widget with the lists, the second holds the
    // details and the settings areas.
    auto *splitter = w.find<QSplitter>("Splitter1");
    QVERIFY(splitter);
    QCOMPARE(splitter->count(), 2);
    QVERIFY(splitter->widget(0)->isAncestorOf(w.tabs()));
    QVERIFY(splitter->widget(1)->isAncestorOf(w.detailsArea()));
    QVERIFY(splitter->widget(1)->isAncestorOf(w.settingsArea()));
    // The details area stands above the settings area.
    QVERIFY(w.detailsArea()->geometry().bottom() < w.settingsArea()->geometry().top());
    // The information group is below the lists.
    auto *info = w.find<QGroupBox>("grpbxInformation");
    // The group's top and the tab widget's last pixel row are both mapped into form coordinates,
    // so the comparison holds whatever parents the two widgets have.
    QVERIFY(info->mapTo(&w.form, QPoint()).y() > w.tabs()->mapTo(&w.form, QPoint(0, w.tabs()->height() - 1)).y());
}

void TestMainWindow::windowFitsTheScreen_data()
{
    // The available areas of usual screens, a panel of 32 pixels taken off.
    QTest::addColumn<QRect>("available");
    QTest::addColumn<bool>("roomy");
    // Only the large screen has room for the natural size; on the two smaller ones the test checks
    // just that the window fits and keeps its minimum.
    QTest::newRow("800x600") << QRect(0, 32, 800, 568) << false;
    QTest::newRow("1024x768") << QRect(0, 32, 1024, 736) << false;
    QTest::newRow("1280x1024") << QRect(0, 32, 1280, 992) << true;
}

// The window's size for a screen: with its frame it lies inside the available
// area, it is never below its own minimum (so every control stays reachable),
// and where there is room it has the size its controls ask for.
void TestMainWindow::windowFitsTheScreen()
{
    // windowSizeFor is given the natural size, the minimum, the available area, the expected frame
    // and 16, and returns a client size; the frame is added back below before checking the fit.
    QFETCH(QRect, available);
    QFETCH(bool, roomy);
    Window w;
    const QSize natural = w.form.sizeHint();
    const QSize minimum = w.form.minimumSize();
    const QMargins frame = CentralPane::expectedFrame(&w.form);
    const QSize size = CentralPane::windowSizeFor(natural, minimum, available, frame, 16);
    // The frame rectangle the window would take if placed at the area's top left: the client size
    // grown by the frame margins on all four sides.
    const QRect outer(available.topLeft(), size.grownBy(frame));
    QVERIFY2(available.contains(outer), qPrintable(QStringLiteral("%1x%2").arg(outer.width()).arg(outer.height())));
    QVERIFY(size.width() >= minimum.width() && size.height() >= minimum.height());
    // Where the screen is roomy the natural size must come back unchanged, so a large screen never
    // gets a shrunken window.
    if (roomy)
        QCOMPARE(size, natural);
    // Shown at that size, the right column scrolls to its lowest control.
    w.form.resize(size);
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    auto *column = w.find<QScrollArea>("scrlDetails");
    QVERIFY(column);
    QWidget *lowest = w.settingsArea();
    // Scrolled to the bottom, the settings area's last pixel row is mapped into the viewport; if
    // that point lies inside the viewport, the column can reach its lowest control at this size.
    column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
    const QPoint bottom = lowest->mapTo(column->viewport(), QPoint(0, lowest->height() - 1));
    QVERIFY(column->viewport()->rect().contains(bottom));
}

// The window opens wide enough for the right column's scroll bar: when the
// column grows lower than its controls (or the window is made lower) the bar
// appears beside them and the settings keep their layout, the Options and
// Flags groups side by side.
void TestMainWindow::openingWidthHasRoomForTheScrollBar()
{
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    auto *column = w.find<QScrollArea>("scrlDetails");
    auto *options = w.find<QGroupBox>("grpBladeOpts");
    auto *flags = w.find<QGroupBox>("grpbxBladeFlags");
    // QTRY because the layout may settle after the first exposure; the two groups side by side
    // means they share a top edge.
    QTRY_COMPARE(options->y(), flags->y());
    // At the minimum height the column cannot show everything, so its vertical scroll bar must
    // appear; the check is that this does not push the groups into one column.
    w.form.resize(w.form.width(), w.form.minimumHeight());
    QTRY_VERIFY(column->verticalScrollBar()->isVisible());
    // Flushes pending layout requests and events so the positions read next reflect the scroll bar
    // having appeared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QCOMPARE(options->y(), flags->y());
    // A horizontal maximum of 0 means no sideways scrolling: the bar's width was already part of
    // the opening width rather than taken from the column.
    QCOMPARE(column->horizontalScrollBar()->maximum(), 0);
}

// Scrolling the right column with the mouse wheel never changes a setting on
// the way: over a spin box or a list box without the focus the column
// scrolls; once the box has the focus the wheel is its own.
void TestMainWindow::wheelOverABoxScrollsTheColumn()
{
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    // Lowering the window to its minimum height makes the column scroll, so the wheel has
    // somewhere to move it.
    w.form.resize(w.form.width(), w.form.minimumHeight());
    auto *column = w.find<QScrollArea>("scrlDetails");
    QTRY_VERIFY(column->verticalScrollBar()->isVisible());
    auto *mode = w.find<QComboBox>("cbxQualityMode");
    // The mode box's index before any wheel, kept to show the unfocused wheel does not change it
    // and the focused one moves it by one.
    const int chosen = mode->currentIndex();
    const auto wheelDown = [](QWidget *box) {
        // One notch down, an angle delta of -120, at the box's centre, sent straight to the box as
        // the window system would deliver it under the pointer.
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
    };
    // Unfocused, starting from the top: the notch must be passed on to the column, which moves
    // down, while the mode stays.
    QVERIFY(!mode->hasFocus());
    column->verticalScrollBar()->setValue(0);
    wheelDown(mode);
    QCOMPARE(mode->currentIndex(), chosen);
    QVERIFY(column->verticalScrollBar()->value() > 0);

    // Activated first, since a widget in an inactive window reports hasFocus only once its window
    // is active; QTRY waits for that.
    w.form.activateWindow();
    mode->setFocus();
    QTRY_VERIFY(mode->hasFocus());
    const int scrolled = column->verticalScrollBar()->value();
    wheelDown(mode);
    // Focused, the same notch selects the next mode and the column stays where it was; this needs
    // the mode chosen by default not to be the last one.
    QCOMPARE(mode->currentIndex(), chosen + 1);
    QCOMPARE(column->verticalScrollBar()->value(), scrolled);
}

void TestMainWindow::menuItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("enabled");

    // An empty sequence for items with no shortcut; two empty QKeySequence objects compare equal.
    const QKeySequence none;
    QTest::newRow("New") << "FileNewItem"
                         << "&New" << QKeySequence(Qt::CTRL | Qt::Key_N) << "Create a new file" << true;
    QTest::newRow("Open") << "FileOpenItem"
                          << "&Open..." << QKeySequence(Qt::CTRL | Qt::Key_O) << "Open an existing file" << true;
    QTest::newRow("Save") << "FileSaveItem"
                          << "&Save" << QKeySequence(Qt::CTRL | Qt::Key_S) << "Save current file" << true;
    QTest::newRow("SaveAs") << "FileSaveAsItem"
                            << "Save &As..." << none << "Save current file under a new name" << true;
    QTest::newRow("Print") << "FilePrintItem"
                           << "&Print" << none << "Print current file" << true;
    QTest::newRow("PrintSetup") << "FilePrintSetupItem"
                                << "P&rint Setup..." << none << "Change printer setup" << true;
    // Recent Files starts disabled with no hint; recentFiles shows it becomes enabled once a batch
    // file has been loaded.
    QTest::newRow("RecentFiles") << "FileRecentFilesItem"
                                 << "Recent Files" << none << "" << false;
    // View Log owns Ctrl+V, which the shortcuts test shows the window only takes when the focus is
    // on a list, not in a text box.
    QTest::newRow("ViewLog") << "FileViewLog"
                             << "View Log" << QKeySequence(Qt::CTRL | Qt::Key_V) << "" << true;
    QTest::newRow("Exit") << "FileExitItem"
                          << "E&xit" << QKeySequence(Qt::CTRL | Qt::Key_X) << "Exit this application" << true;
    QTest::newRow("Undo") << "EditUndoItem"
                          << "&Undo" << none << "Undo the last action" << true;
    QTest::newRow("Cut") << "EditCutItem"
                         << "Cu&t" << none << "Delete selected item" << true;
    QTest::newRow("Copy") << "EditCopyItem"
                          << "&Copy" << none << "Copy selected item to clipboard" << true;
    QTest::newRow("Paste") << "EditPasteItem"
                           << "&Paste" << none << "Paste contents of clipboard" << true;
    // The three help items and Check For Updates start disabled, while About stays enabled.
    QTest::newRow("Contents") << "HelpContentsItem"
                              << "&Contents" << none << "Display the help contents screen" << false;
    QTest::newRow("Search") << "HelpSearchItem"
                            << "&Search for Help On..." << none << "Search help file for a topic" << false;
    QTest::newRow("HowToUse") << "HelpHowToUseItem"
                              << "&How to Use Help" << none << "Help on using the help system" << false;
    QTest::newRow("CheckForUpdates") << "HelpCheckForUpdates"
                                     << "Check For Updates" << none << "" << false;
    QTest::newRow("About") << "HelpAboutItem"
                           << "&About..." << none << "Show program information" << true;
    // The menus' own title actions are looked up by name too; the File menu's carries a hint, the
    // other two none.
    QTest::newRow("FileMenu") << "FileMenuItem"
                              << "&File" << none << "View Log File" << true;
    QTest::newRow("EditMenu") << "EditMenuItem"
                              << "&Edit" << none << "" << true;
    QTest::newRow("HelpMenu") << "HelpMenuItem"
                              << "&Help" << none << "" << true;
}

void TestMainWindow::menuItems()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QKeySequence, shortcut);
    QFETCH(QString, hint);
    QFETCH(bool, enabled);

    Window w;
    QAction *action = w.form.findChild<QAction *>(name);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->shortcut(), shortcut);
    QCOMPARE(action->statusTip(), hint);
    // The tooltip is compared only where a hint is set: with no tooltip of its own,
    // QAction::toolTip returns the action's text, so an empty hint would not mean an empty
    // tooltip.
    if (!hint.isEmpty())
        QCOMPARE(action->toolTip(), hint);
    QCOMPARE(action->isEnabled(), enabled);
}

void TestMainWindow::menuLayouts_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("layout");
    // Separators show as "-". Add Folder sits in the File menu between Open and Save, and the
    // list's pop-up holds it too, as addFolderByDialog checks by action identity.
    QTest::newRow("File")
        << "FileMenu"
        << "&New|&Open...|Add Folder...|&Save|Save &As...|-|&Print|P&rint Setup...|-|Recent Files|-|View Log|-|"
           "E&xit";
    QTest::newRow("Edit") << "EditMenu"
                          << "&Undo|-|Cu&t|&Copy|&Paste";
    QTest::newRow("Help") << "HelpMenu"
                          << "&Contents|&Search for Help On...|&How to Use Help|-|Check For Updates|-|&About...";
    QTest::newRow("FileList") << "pmnuFileList"
                              << "Rename...|-|Add Files|Add Folder...|Remove|-|Enqueue|Dequeue|-|Preview Run...";
}

void TestMainWindow::menuLayouts()
{
    QFETCH(QString, menu);
    QFETCH(QString, layout);
    Window w;
    auto *m = w.form.findChild<QMenu *>(menu);
    QVERIFY(m);
    QCOMPARE(menuLayout(m), layout);
    // The bar order is checked only for the three menus on the bar; the list pop-up is not one of
    // them.
    if (menu != QLatin1String("pmnuFileList")) {
        QStringList bar;
        for (QAction *a : w.form.menuBar()->actions())
            bar << a->text();
        QCOMPARE(bar, QStringList({"&File", "&Edit", "&Help"}));
    }
}

void TestMainWindow::toolbarButtons_data()
{
    QTest::addColumn<QString>("toolbar");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("statusTip");

    // The tooltip is the hint's short part with the keys that do the same
    // (the File menu's for the main toolbar), as the menus show them.
    const auto withKeys = [](const char *hint, QKeySequence keys) {
        // For New this yields "New (Ctrl+N)" where the platform's native text spells Control as
        // Ctrl; NativeText is the spelling menus use for shortcuts.
        return QString::fromLatin1(hint) + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) +
               QLatin1Char(')');
    };
    QTest::newRow("New") << "tlbrMain"
                         << "sbtnNew" << withKeys("New", Qt::CTRL | Qt::Key_N) << "New";
    QTest::newRow("Open") << "tlbrMain"
                          << "sbtnOpen" << withKeys("Open", Qt::CTRL | Qt::Key_O) << "Open";
    QTest::newRow("Save") << "tlbrMain"
                          << "sbtnSave" << withKeys("Save", Qt::CTRL | Qt::Key_S) << "Save";
    // Save As has no shortcut, so its tooltip is the bare hint with nothing in brackets.
    QTest::newRow("SaveAs") << "tlbrMain"
                            << "sbtnSaveAs"
                            << "Save As"
                            << "Save As";
    QTest::newRow("Exit") << "tlbrMain"
                          << "sbtnExit" << withKeys("Exit", Qt::CTRL | Qt::Key_X) << "Exit";
    // The file toolbar's hints use the same words for both parts, so the status tip is the tooltip
    // minus the keys.
    QTest::newRow("Add") << "tbFiles"
                         << "tbbtnFilesAdd" << withKeys("Add A File To The Holding List", Qt::Key_Insert)
                         << "Add A File To The Holding List";
    QTest::newRow("Remove") << "tbFiles"
                            << "tbbtnFilesRemove" << withKeys("Remove A File From The List", Qt::CTRL | Qt::Key_Delete)
                            << "Remove A File From The List";
    QTest::newRow("Search") << "tbFiles"
                            << "tbbtnFilesSearch" << withKeys("Search For And Add Multiple Files", Qt::CTRL | Qt::Key_F)
                            << "Search For And Add Multiple Files";
    QTest::newRow("StartEncode") << "tbFiles"
                                 << "tbbtnStartEncode" << withKeys("Start Encoding Process", Qt::Key_F5)
                                 << "Start Encoding Process";
    QTest::newRow("CancelEncode") << "tbFiles"
                                  << "tbbtnCancelEncode" << withKeys("Cancel Encoding", Qt::SHIFT | Qt::Key_F5)
                                  << "Cancel Encoding";
}

void TestMainWindow::toolbarButtons()
{
    QFETCH(QString, toolbar);
    QFETCH(QString, name);
    QFETCH(QString, toolTip);
    QFETCH(QString, statusTip);
    Window w;
    auto *bar = w.form.findChild<QToolBar *>(toolbar);
    QVERIFY(bar);
    auto *button = bar->findChild<QToolButton *>(name);
    QVERIFY(button);
    QCOMPARE(button->toolTip(), toolTip);
    QCOMPARE(button->statusTip(), statusTip);
    QVERIFY(!button->icon().isNull());
    // Only the Add button gets the extra picture check; every button must have some icon.
    if (name == QLatin1String("tbbtnFilesAdd")) {
        // An "add" picture: the theme's, or our own, never the new-folder one.
        if (QIcon::hasThemeIcon(QStringLiteral("list-add"))) {
            QCOMPARE(button->icon().name(), QStringLiteral("list-add"));
        } else {
            // With no theme icon, the button's icon is drawn at 16 pixels and compared as an image
            // with the style's new-folder and plain-file pictures; it must differ from both.
            const QImage shown = button->icon().pixmap(16, 16).toImage();
            for (QStyle::StandardPixmap other : {QStyle::SP_FileDialogNewFolder, QStyle::SP_FileIcon})
                QVERIFY(shown != w.form.style()->standardIcon(other).pixmap(16, 16).toImage());
        }
    }
    // The two toolbars' titles and the main toolbar's top dock area are checked on every row,
    // whichever toolbar the row names.
    QCOMPARE(w.find<QToolBar>("tlbrMain")->windowTitle(), QStringLiteral("Marlisk ToolBar"));
    QCOMPARE(w.find<QToolBar>("tbFiles")->windowTitle(), QStringLiteral("Marlisk Files"));
    QCOMPARE(w.form.toolBarArea(w.find<QToolBar>("tlbrMain")), Qt::TopToolBarArea);
    // The separators: one before Exit, one before the encoding buttons.
    QStringList layout;
    // Actions in order, separators as "-" and buttons by object name; the order is only compared
    // for the main toolbar.
    for (QAction *a : bar->actions())
        layout << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    if (toolbar == QLatin1String("tlbrMain"))
        QCOMPARE(layout.join(' '), QStringLiteral("sbtnNew sbtnOpen sbtnSave sbtnSaveAs - sbtnExit"));
}

void TestMainWindow::commandsThatChangeNothing()
{
    Window w;
    w.addHolding({"/m/a.wav", "/m/b.wav"});
    w.addQueue({"/m/q.wav"});
    w.form.setBatchFileName("/m/x.mkb");
    // Two refusals queued, one for each dialog the loop below opens: the print dialog, then the
    // page setup dialog.
    w.dialogs.reject();
    w.dialogs.reject();

    // View Log is checkable and starts unchecked; the loop triggers it once (checked) and the line
    // after the loop once more (unchecked), so each trigger toggles it.
    QAction *viewLog = w.action("FileViewLog");
    QVERIFY(viewLog->isCheckable());
    QVERIFY(!viewLog->isChecked());
    // Each command is triggered once in this order; afterwards the test checks that the lists, the
    // batch name, the prompts and the errors are all as they were.
    for (const char *name : {"EditUndoItem", "EditCutItem", "EditCopyItem", "EditPasteItem", "FileViewLog",
                             "FilePrintItem", "FilePrintSetupItem"})
        w.action(name)->trigger();
    QVERIFY(viewLog->isChecked());
    viewLog->trigger();
    QVERIFY(!viewLog->isChecked());

    // Print and Print Setup showed their dialogs, and nothing else happened.
    QCOMPARE(w.dialogs.shown, QStringList({"PrintDialog", "PrintSetupDialog"}));
    QCOMPARE(w.dialogs.classes, QStringList({"QPrintDialog", "QPageSetupDialog"}));
    QCOMPARE(texts(w.form.Holding()), QStringList({"/m/a.wav", "/m/b.wav"}));
    QCOMPARE(texts(w.form.Queue()), QStringList({"/m/q.wav"}));
    QCOMPARE(w.form.BatchFileName(), QStringLiteral("/m/x.mkb"));
    // No question and no error came from any of the seven commands.
    QVERIFY(w.prompt.questions.isEmpty());
    QVERIFY(w.prompt.errors.isEmpty());
}

void TestMainWindow::hintSplitting_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("shortPart");
    QTest::addColumn<QString>("longPart");
    // A hint splits at its first '|': the part before is the tooltip, the part after the status
    // tip; with no bar the whole hint is both parts.
    QTest::newRow("both") << "New|New"
                          << "New"
                          << "New";
    QTest::newRow("different") << "Save As|Save the batch under a new name"
                               << "Save As"
                               << "Save the batch under a new name";
    QTest::newRow("no bar") << "Create a new file"
                            << "Create a new file"
                            << "Create a new file";
    // Only the first bar splits, so "a|b|c" gives "a" and "b|c".
    QTest::newRow("first bar splits") << "a|b|c"
                                      << "a"
                                      << "b|c";
    // A leading bar gives an empty tooltip and the rest as status tip.
    QTest::newRow("empty short") << "|only long"
                                 << ""
                                 << "only long";
    // An empty hint gives two empty parts, not a failure.
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestMainWindow::hintSplitting()
{
    QFETCH(QString, hint);
    QFETCH(QString, shortPart);
    QFETCH(QString, longPart);
    // Hint::split returns both parts; setHint must write exactly those parts into the widget's
    // toolTip and statusTip.
    const Hint parts = Hint::split(hint);
    QCOMPARE(parts.shortPart, shortPart);
    QCOMPARE(parts.longPart, longPart);

    QWidget widget;
    setHint(&widget, hint);
    QCOMPARE(widget.toolTip(), shortPart);
    QCOMPARE(widget.statusTip(), longPart);
}

void TestMainWindow::hintsReachStatusPanel()
{
    Window w;
    // Panel 0 reads "Ready" before anything happens.
    QCOMPARE(w.statusText(), QStringLiteral("Ready"));
    QVERIFY(w.showAndActivate());

    // A status tip from any control reaches panel 0, and nothing else shows it.
    QStatusTipEvent tip(QStringLiteral("From a list"));
    // Sent to a list's viewport, a status tip travels up through the parents to the form, which
    // writes it into panel 0; QStatusBar's own message stays empty.
    QApplication::sendEvent(w.list("hlstbxFilesQueue")->viewport(), &tip);
    QCOMPARE(w.statusText(), QStringLiteral("From a list"));
    QVERIFY(w.form.statusBar()->currentMessage().isEmpty());

    // The mouse over controls: their long hint, the nearest container's, or none.
    setHint(w.find<QGroupBox>("grpbxInformation"), QStringLiteral("Info|The information group"));
    // Moves the real cursor onto a widget's centre; the window system delivers the move later, so
    // each check after it uses QTRY. The group is given a hint first so that its hint-less note
    // label shows the group's long part.
    auto moveTo = [&](QWidget *widget) { QCursor::setPos(widget->mapToGlobal(widget->rect().center())); };
    moveTo(w.find<QToolButton>("popbtnInfo"));
    QTRY_COMPARE(w.statusText(), QStringLiteral("About Marlisk"));
    moveTo(w.find<QWidget>("lblNote"));
    QTRY_COMPARE(w.statusText(), QStringLiteral("The information group"));
    moveTo(w.find<QWidget>("mdURLLabelBladeEnc"));
    // The link label shows its own status tip, whatever its text is.
    QTRY_COMPARE(w.statusText(), w.find<QWidget>("mdURLLabelBladeEnc")->statusTip());
    // Where nothing has a hint, the panel says again where the run stands.
    moveTo(w.list("hlstbxFilesWaiting")->viewport());
    QTRY_COMPARE(w.statusText(), QStringLiteral("Ready"));
    moveTo(w.find<QToolBar>("tbFiles")->findChild<QToolButton *>("tbbtnFilesAdd"));
    QTRY_COMPARE(w.statusText(), QStringLiteral("Add A File To The Holding List"));

    // A highlighted menu item shows its hint.
    w.form.menuBar()->setActiveAction(w.find<QMenu>("FileMenu")->menuAction());
    // Opening File through the bar and highlighting Save As must bring that item's status tip into
    // panel 0; the menu is hidden afterwards so it does not stay open for later tests.
    QTRY_VERIFY(w.find<QMenu>("FileMenu")->isVisible());
    w.find<QMenu>("FileMenu")->setActiveAction(w.action("FileSaveAsItem"));
    QTRY_COMPARE(w.statusText(), QStringLiteral("Save current file under a new name"));
    w.find<QMenu>("FileMenu")->hide();
}

// A run of several tracks at once: the run panel between the gauges has room
// for its time left from its first showing, so the gauge left of it stays
// where it is when the time left appears.
void TestMainWindow::runPanelKeepsTheGaugeInPlace()
{
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    auto *panel = w.form.statusBar()->findChild<RunProgressPanel *>(QStringLiteral("StatusBarRunPanel"));
    QVERIFY(panel);
    // A parallel run of 12 tracks, two of them encoding, with no tracks done and no time left
    // known yet.
    RunStatus status;
    status.running = true;
    status.parallel = true;
    status.tracksInRun = 12;
    status.encoding = 2;
    panel->showRunStatus(status);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The gauge's x before the time left appears; the run panel sits to the right of it.
    const int gaugeAt = w.gauge()->x();
    QVERIFY(panel->isVisible());
    QVERIFY(panel->x() > gaugeAt);
    // 10 of 12 done and 127 seconds left: 127 is 2 minutes and 7 seconds, so the text must read
    // "10/12 tracks, 2:07 left".
    status.tracksDone = 10;
    status.secondsLeft = 2 * 60 + 7;
    panel->showRunStatus(status);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(panel->text(), QStringLiteral("10/12 tracks, 2:07 left"));
    // The gauge must not have moved, which means the panel's first width already had room for this
    // longer text.
    QCOMPARE(w.gauge()->x(), gaugeAt);
    // The text's pixel width must also fit the panel's contents rectangle, so nothing is cut.
    QVERIFY(panel->fontMetrics().horizontalAdvance(panel->text()) <= panel->contentsRect().width());

    // The panel goes with its run; the next run of as many tracks takes the
    // same room again from its first report.
    status.running = false;
    // A report of a run that ended hides the panel.
    panel->showRunStatus(status);
    QVERIFY(!panel->isVisible());
    status.running = true;
    status.tracksDone = 0;
    // -1 seconds left means no estimate yet, as at the start of a run; the panel reappears at the
    // same width, so the gauge stays put again.
    status.secondsLeft = -1;
    panel->showRunStatus(status);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(panel->isVisible());
    QCOMPARE(w.gauge()->x(), gaugeAt);
}

// A screen reader names every gauge and every button that shows an icon or
// a sign instead of words.
void TestMainWindow::controlsWithoutTextHaveNames()
{
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QList<QWidget *> controls;
    // Every gauge, shown or not, and only the tool buttons currently shown.
    for (QProgressBar *gauge : w.form.findChildren<QProgressBar *>())
        controls << gauge;
    for (QToolButton *button : w.form.findChildren<QToolButton *>()) {
        if (button->isVisible())
            controls << button;
    }
    QVERIFY(controls.size() > 3);
    for (QWidget *control : std::as_const(controls)) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        const QString name = accessible->text(QAccessible::Name);
        // A name counts as words when it has two ASCII letters in a row; a name of a lone sign
        // such as "+" fails, and the message gives the control's object name and its name.
        const bool words = name.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}")));
        QVERIFY2(words, qPrintable(control->objectName() + QStringLiteral(": \"") + name + QLatin1Char('"')));
    }
}

// A screen reader names each list by its tab.
void TestMainWindow::listsNamedByTheirTabs()
{
    Window w;
    const QList<std::pair<const char *, const char *>> lists{
        {"hlstbxFilesWaiting", "Holding"}, {"hlstbxFilesQueue", "Queue"}, {"hlstbxFilesDone", "Done"}};
    for (const auto &[name, tab] : lists) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(w.list(name));
        QVERIFY(accessible);
        // Each list's accessible name must equal its tab's caption: Holding, Queue, Done.
        QCOMPARE(accessible->text(QAccessible::Name), QString::fromLatin1(tab));
    }
}

void TestMainWindow::minimumSizeCutsNoControl_data()
{
    QTest::addColumn<qreal>("fontScale"); // a larger font set after the window was made (by a desktop theme)
    QTest::addColumn<int>("screenWidth"); // the narrowest screen the window must still fit, 0: any
    QTest::newRow("its own font") << 1.0 << 800;
    // A desktop's "large" font: 12 points for the usual 9.
    QTest::newRow("a large desktop font") << 12.0 / 9.0 << 800;
    // 1.4 times the font with no screen bound: only the checks that nothing is cut run, not the
    // fit on an 800-pixel screen.
    QTest::newRow("a larger font set later") << 1.4 << 0;
}

// At the window's minimum size, in its own font or a larger one a desktop
// theme sets later, nothing is cut: the right column scrolls, and its scroll
// bar takes no width from it, so every browse button of the details panel is
// whole in view with no sideways scrolling; no figure or text is squeezed.
void TestMainWindow::minimumSizeCutsNoControl()
{
    QFETCH(qreal, fontScale);
    QFETCH(int, screenWidth);
    const QFont original = QApplication::font();
    // Restores the application font on every way out, a failed check included, so later tests run
    // with the original font.
    const auto restore = qScopeGuard([&original] { QApplication::setFont(original); });
    Window w;
    w.addHolding({"/m/a.wav"});
    // A current Holding track shown in the details panel fills its boxes and figures, so the
    // labels checked below carry real text.
    w.form.Holding()->setCurrentIndex(0);
    w.form.hlstbxFilesClick(w.form.Holding());
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    const QSize ownMinimum = w.form.minimumSize();
    if (fontScale != 1.0) {
        QFont larger = original;
        larger.setPointSizeF(original.pointSizeF() * fontScale);
        QApplication::setFont(larger);
        // The new font must make the form raise its minimum width; QTRY waits for the font change
        // to reach the widgets.
        QTRY_VERIFY(w.form.minimumSize().width() > ownMinimum.width());
    }
    // The settings pages put their groups one below the other, and a field
    // below its caption, rather than make the window wider than the screen.
    if (screenWidth > 0) {
        const QMargins frame = CentralPane::expectedFrame(&w.form);
        // Minimum client width plus both side frames must fit the screen width; with 800 and
        // frames of 4 pixels each, the minimum may be at most 792.
        QVERIFY2(w.form.minimumSize().width() + frame.left() + frame.right() <= screenWidth,
                 qPrintable(QString::number(w.form.minimumSize().width())));
    }
    // The resize is applied by the window system, so QTRY waits until the size reaches the minimum
    // before anything is measured.
    w.form.resize(w.form.minimumSize());
    QTRY_COMPARE(w.form.size(), w.form.minimumSize());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto *column = w.find<QScrollArea>("scrlDetails");
    QVERIFY(column->verticalScrollBar()->isVisible());
    // A maximum of 0 means the vertical bar took no width that would then have to be scrolled
    // sideways.
    QCOMPARE(column->horizontalScrollBar()->maximum(), 0);
    const QList<QToolButton *> buttons = w.detailsArea()->findChildren<QToolButton *>();
    // At least four tool buttons in the details area, so the loop below cannot pass on an empty
    // list.
    QVERIFY(buttons.size() >= 4);
    const QRect view = column->viewport()->rect();
    for (QToolButton *button : buttons) {
        // Each button's first and last pixel columns, mapped into viewport coordinates, must both
        // lie inside the viewport.
        const int left = button->mapTo(column->viewport(), QPoint(0, 0)).x();
        const int right = left + button->width() - 1;
        QVERIFY2(left >= view.left() && right <= view.right(), qPrintable(QStringLiteral("%1: %2..%3 in 0..%4")
                                                                              .arg(button->parentWidget()->objectName())
                                                                              .arg(left)
                                                                              .arg(right)
                                                                              .arg(view.right())));
    }
    // Neither the details' figures nor the texts of the information group
    // below the lists are narrower than they need.
    QList<QLabel *> labels;
    // Figures are picked by the "stxt" name prefix; in the information group only labels that do
    // not wrap are taken, as wrapping lets a label be narrower than its one-line hint.
    for (QLabel *figure : w.detailsArea()->findChildren<QLabel *>()) {
        if (figure->isVisible() && figure->objectName().startsWith(QLatin1String("stxt")))
            labels << figure;
    }
    for (QLabel *text : w.find<QGroupBox>("grpbxInformation")->findChildren<QLabel *>()) {
        if (text->isVisible() && !text->wordWrap())
            labels << text;
    }
    // More than eight labels, so the width check cannot pass on too few.
    QVERIFY(labels.size() > 8);
    // Nor the settings page's boxes, which stay whole in view.
    QList<QWidget *> boxes;
    // Visible check boxes and combo boxes of the settings area; each must end inside the viewport.
    for (QWidget *box : w.settingsArea()->findChildren<QWidget *>()) {
        if (box->isVisible() && (qobject_cast<QCheckBox *>(box) || qobject_cast<QComboBox *>(box))) {
            boxes << box;
            const int right = box->mapTo(column->viewport(), QPoint(box->width() - 1, 0)).x();
            QVERIFY2(right <= view.right(), qPrintable(box->objectName()));
        }
    }
    QVERIFY(boxes.size() > 8);
    // A width at or above minimumSizeHint means nothing was squeezed; the message gives the name,
    // the width and the hint.
    for (QWidget *box : std::as_const(boxes))
        QVERIFY2(box->width() >= box->minimumSizeHint().width(), qPrintable(QStringLiteral("%1: %2 < %3")
                                                                                .arg(box->objectName())
                                                                                .arg(box->width())
                                                                                .arg(box->minimumSizeHint().width())));
    for (QLabel *label : std::as_const(labels))
        QVERIFY2(label->width() >= label->minimumSizeHint().width(),
                 qPrintable(QStringLiteral("%1 \"%2\": %3 < %4")
                                .arg(label->objectName(), label->text().left(20))
                                .arg(label->width())
                                .arg(label->minimumSizeHint().width())));
}

void TestMainWindow::modeLineWholeAtEveryWidth_data()
{
    QTest::addColumn<int>("mode"); // the index of "Mode:" on the Blade page
    QTest::newRow("CBR") << 0;
    QTest::newRow("ABR") << 1;
    QTest::newRow("VBR") << 2;
}

// The details panel's mode line, with the longest texts it takes, shows all
// of its text at every width of the window, from the narrowest up.
void TestMainWindow::modeLineWholeAtEveryWidth()
{
    QFETCH(int, mode);
    Window w;
    w.addHolding({"/m/a.wav"});
    // A 320 bit rate, Replay Gain on and a VBR quality of 4.5 give the mode line its longest
    // content for the chosen mode.
    w.form.Holding()->at(0)->EncodeBitRate = 320;
    w.find<QComboBox>("cbxQualityMode")->setCurrentIndex(mode);
    w.find<QCheckBox>("cbxReplayGain")->setChecked(true);
    // The VBR spin box may not exist; find then warns and returns null, and the setting is
    // skipped.
    if (auto *vbr = w.find<QDoubleSpinBox>("spnedtVbrQuality"))
        vbr->setValue(4.5);
    w.form.Holding()->setCurrentIndex(0);
    w.form.hlstbxFilesClick(w.form.Holding());
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QLabel *line = w.find<QLabel>("stxtMP3Mode");
    // With Replay Gain set, the mode line ends in ", ReplayGain", showing the settings reached it.
    QVERIFY(line->text().endsWith(QStringLiteral(", ReplayGain")));
    const int narrowest = w.form.minimumSize().width();
    // From the minimum width up to 500 pixels wider in steps of 50: eleven widths in all.
    for (int width = narrowest; width <= narrowest + 500; width += 50) {
        w.form.resize(width, w.form.height());
        QTRY_COMPARE(w.form.width(), width);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QRect room = line->contentsRect();
        // The rectangle the text needs when word-wrapped inside the label's contents, with the
        // label's alignment; both its width and height must fit the room given.
        const QRect needed =
            line->fontMetrics().boundingRect(room, int(line->alignment()) | Qt::TextWordWrap, line->text());
        QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
                 qPrintable(QStringLiteral("\"%1\" at %2: %3x%4 needed, %5x%6 given")
                                .arg(line->text())
                                .arg(width)
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(room.width())
                                .arg(room.height())));
    }
}

void TestMainWindow::toolbarGlyphsReadableInEveryPalette_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("darkAfterStart"); // the palette changes while the window is open
    // Three rows per button: light palette, dark palette set before the window is built, dark
    // palette set after it; twelve rows for the four buttons.
    for (const char *button : {"sbtnExit", "tbbtnStartEncode", "tbbtnCancelEncode", "sbtnNew"}) {
        QTest::addRow("%s, light", button) << QString::fromLatin1(button) << false << false;
        QTest::addRow("%s, dark", button) << QString::fromLatin1(button) << true << false;
        QTest::addRow("%s, dark later", button) << QString::fromLatin1(button) << true << true;
    }
}

// The pictures of Start, Cancel, Exit and New stand out from the toolbar in a
// dark palette as in a light one: their lines are far from the button colour.
void TestMainWindow::toolbarGlyphsReadableInEveryPalette()
{
    QFETCH(QString, button);
    QFETCH(bool, dark);
    QFETCH(bool, darkAfterStart);
    const QPalette original = QApplication::palette();
    // Restores the application palette on every way out so later tests start from the original.
    const auto restore = qScopeGuard([&original] { QApplication::setPalette(original); });
    QPalette palette = original;
    if (dark) {
        // Active and Inactive get the dark window, button and text colours; the Disabled group
        // gets the dark button and a mid-grey button text.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
            palette.setColor(group, QPalette::Button, QColor(0x35, 0x35, 0x35));
            palette.setColor(group, QPalette::WindowText, QColor(0xee, 0xee, 0xee));
            palette.setColor(group, QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
        }
        palette.setColor(QPalette::Disabled, QPalette::Button, QColor(0x35, 0x35, 0x35));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    }
    // Set before building the window for the light and dark rows, after it for "dark later", so
    // the icons must also follow a palette change on an open window.
    if (!darkAfterStart)
        QApplication::setPalette(palette);
    Window w;
    if (darkAfterStart)
        QApplication::setPalette(palette);
    auto *tool = w.form.findChild<QToolButton *>(button);
    QVERIFY(tool);

    // The button colour's grey level from 0 to 255 by qGray's weighting; the dark button 0x35 on
    // all three channels gives 53.
    const int background = qGray(palette.color(QPalette::Active, QPalette::Button).rgb());
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        const QImage image = tool->icon().pixmap(QSize(24, 24), mode).toImage();
        qint64 sum = 0;
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Only pixels with alpha above 160 count as the picture's lines; the rest is
                // background or soft edges.
                if (qAlpha(pixel) > 160) {
                    sum += qGray(pixel);
                    ++count;
                }
            }
        }
        // More than 24 counted pixels, so a nearly empty picture cannot pass.
        QVERIFY2(count > 24, qPrintable(QStringLiteral("%1 pixels drawn").arg(count)));
        const int lines = int(sum / count);
        // Normal stands well apart; disabled is dimmer but still seen.
        const int needed = mode == QIcon::Normal ? 120 : 40;
        // On the dark button (grey 53) normal lines must average at least 173, since 53 minus 120
        // is below 0; disabled lines need only 40 of difference, so at least 93.
        QVERIFY2(qAbs(lines - background) >= needed,
                 qPrintable(QStringLiteral("lines %1 on %2 (mode %3)").arg(lines).arg(background).arg(int(mode))));
    }
}

// The pop-up items that do what a file button does show that button's keys.
void TestMainWindow::popupShowsTheButtonsKeys()
{
    Window w;
    const QList<std::pair<const char *, const char *>> same{{"pmnuFileListAdd", "tbbtnFilesSearch"},
                                                            {"pmnuFileListRemove", "tbbtnFilesRemove"}};
    for (const auto &[item, button] : same) {
        // The pop-up's Add shares the Search button's keys and its Remove the Remove button's;
        // both must be non-empty, equal, and shown in the context menu.
        QAction *action = w.action(item);
        QVERIFY(!action->shortcut().isEmpty());
        QCOMPARE(action->shortcut(), w.action(button)->shortcut());
        QVERIFY(action->isShortcutVisibleInContextMenu());
    }
    // Items with no button twin carry no shortcut at all.
    for (const char *item : {"pmnuFileListRename", "pmnuFileListEnqueue", "pmnuFileListDequeue"})
        QVERIFY(w.action(item)->shortcut().isEmpty());
}

void TestMainWindow::statusBarPanels()
{
    Window w;
    QStatusBar *bar = w.form.statusBar();
    QCOMPARE(bar->objectName(), QStringLiteral("StatusBar"));
    // Four panels found by name in the status bar: panel 0 a label for text, 1 and 2 gauges, 3 a
    // label for the clock.
    auto *panel0 = bar->findChild<QLabel *>("StatusBarPanel0");
    auto *panel1 = bar->findChild<QProgressBar *>("StatusBarPanel1");
    auto *panel2 = bar->findChild<QProgressBar *>("StatusBarPanel2");
    auto *panel3 = bar->findChild<QLabel *>("StatusBarPanel3");
    QVERIFY(panel0 && panel1 && panel2 && panel3);
    QCOMPARE(panel0->text(), QStringLiteral("Ready"));
    QCOMPARE(panel1->minimum(), 0);
    QCOMPARE(panel1->maximum(), 100);
    QCOMPARE(panel1->value(), 0);
    QVERIFY(panel1->alignment() & Qt::AlignHCenter);
    QVERIFY(panel1->isEnabled());
    // The first gauge is enabled from the start, the second disabled.
    QVERIFY(!panel2->isEnabled());

    // At the window's own size: the panels in order, the gauges 125 pixels,
    // the clock wide enough for its text, and panel 0 at least its 200
    // pixels, taking whatever the others leave, so no room stays empty.
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    // Both gauges are exactly 125 pixels and the clock at least 61, with its text's advance inside
    // its width.
    QCOMPARE(panel1->width(), 125);
    QCOMPARE(panel2->width(), 125);
    QVERIFY(panel3->width() >= 61);
    QVERIFY(panel3->fontMetrics().horizontalAdvance(panel3->text()) <= panel3->width());
    QVERIFY(panel0->width() >= 200);
    QVERIFY(panel0->x() < panel1->x() && panel1->x() < panel2->x() && panel2->x() < panel3->x());
    // The gap between panel 0's right edge and panel 1 is at most 12 pixels, so panel 0 took the
    // room the others left.
    const int spacing = panel1->x() - panel0->geometry().right();
    QVERIFY2(spacing <= 12, qPrintable(QString::number(spacing)));
    // Pixels left unused to the right of the clock, also at most 12.
    const int emptyRight = bar->width() - 1 - panel3->geometry().right();
    QVERIFY2(emptyRight <= 12, qPrintable(QString::number(emptyRight)));

    // The clock shows the current time, and each tick of its timer brings it up to date.
    auto *timer = w.find<QTimer>("ClockTimer");
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(!panel3->text().isEmpty());
    // The clock is cleared, then a timer event carrying the timer's own id is sent; QTimer answers
    // it by emitting timeout at once, so the refresh is seen without waiting a second.
    panel3->clear();
    QTimerEvent tick(timer->timerId());
    QCoreApplication::sendEvent(timer, &tick);
    // Parsed back with the system locale and the long time format the clock is checked against; a
    // parse failure gives an invalid time.
    const QTime shown = QLocale::system().toTime(panel3->text(), longTimeFormat());
    QVERIFY2(shown.isValid(), qPrintable(panel3->text()));
    const int apart = qAbs(shown.secsTo(QTime::currentTime()));
    // Distance on a 24-hour dial: shown 23:59:59 with now 00:00:01 gives secsTo of -86398,
    // absolute 86398, and the lesser of 86398 and 86400 - 86398 is 2, which passes.
    QVERIFY2(qMin(apart, 86400 - apart) <= 2, qPrintable(panel3->text()));
}

void TestMainWindow::statusTextShowsWholeHints()
{
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    auto *panel0 = w.find<QLabel>("StatusBarPanel0");

    // Every hint of the window's controls and menus, shown whole at the window's own size.
    QStringList hints;
    // Every status tip of every action and widget, duplicates kept; empty ones are dropped next.
    for (const QAction *action : w.form.findChildren<QAction *>())
        hints << action->statusTip();
    for (const QWidget *widget : w.form.findChildren<QWidget *>())
        hints << widget->statusTip();
    hints.removeAll(QString());
    // Proves the collection reached the menu actions, not only the widgets.
    QVERIFY(hints.contains(QStringLiteral("Save current file under a new name")));
    for (const QString &hint : std::as_const(hints)) {
        // ShowHint writes the text into panel 0; at the window's own size every hint must fit the
        // panel's contents rectangle.
        w.form.ShowHint(hint);
        QCOMPARE(panel0->text(), hint);
        QVERIFY2(panel0->fontMetrics().horizontalAdvance(hint) <= panel0->contentsRect().width(),
                 qPrintable(QStringLiteral("%1: %2 of %3 pixels")
                                .arg(hint)
                                .arg(panel0->fontMetrics().horizontalAdvance(hint))
                                .arg(panel0->contentsRect().width())));
    }

    // A long text is cut in its middle, so the file name stays in sight; it
    // never widens the window, and the whole text is the panel's tooltip.
    const QSize size = w.form.size();
    // "Encoding: /", 300 x's and ".wav": far wider than any panel.
    const QString longText = QStringLiteral("Encoding: /") + QString(300, QLatin1Char('x')) + QStringLiteral(".wav");
    w.form.ShowHint(longText);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The window keeps its size; the long text must not widen the panel and with it the window.
    QCOMPARE(w.form.size(), size);
    // The label's text stays whole; grab() then paints the panel, and the tooltip is read only
    // after that paint.
    QCOMPARE(panel0->text(), longText);
    panel0->grab();
    QCOMPARE(panel0->toolTip(), longText);
    // A hint that fits clears the tooltip again once painted.
    w.form.ShowHint(hints.first());
    panel0->grab();
    QVERIFY(panel0->toolTip().isEmpty());
}

void TestMainWindow::informationGroup()
{
    Window w;
    auto *group = w.find<QGroupBox>("grpbxInformation");
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("Information"));
    QCOMPARE(w.find<QToolButton>("popbtnInfo")->toolTip(), QStringLiteral("About Marlisk"));
    QVERIFY(group->isAncestorOf(w.find<QToolButton>("popbtnInfo")));

    auto *note = group->findChild<QLabel *>("lblNote");
    QVERIFY(note);
    // The note text with its own line breaks, as the label must show it.
    QCOMPARE(note->text(), QStringLiteral("The Grid for the Files To Encode\nsupports drag and drop from the\nfile "
                                          "explorer. But the files must \nend in '.WAV' or '.AIF' for drag \nand drop "
                                          "to work."));
    auto *noteTitle = group->findChild<QLabel *>("lblNoteTitle");
    QCOMPARE(noteTitle->text(), QStringLiteral("Note:"));
    QVERIFY(noteTitle->font().bold());
    auto *panel = group->findChild<QFrame *>("pnlNote");
    // The note sits in a sunken frame that holds the note label.
    QCOMPARE(panel->frameShadow(), QFrame::Sunken);
    QVERIFY(panel->isAncestorOf(note));

    QStringList captions;
    for (QLabel *label : group->findChildren<QLabel *>())
        captions << label->text();
    // Captions are found anywhere in the group by their text, whatever their object names.
    QVERIFY(captions.contains("Frontend for"));
    QVERIFY(captions.contains("Written By"));
    QVERIFY(group->findChild<QLabel *>("lblInfo3"));

    // Both link labels open links outside the window and must have a tooltip that appears inside
    // their rich text, so the hint shows where the link goes.
    for (const char *name : {"mdURLLabelBladeEnc", "mdURLLabelAuthor"}) {
        auto *link = group->findChild<QLabel *>(name);
        QVERIFY(link);
        QVERIFY(link->openExternalLinks());
        QVERIFY(!link->toolTip().isEmpty());
        // The hint shows where the link goes.
        QVERIFY2(link->text().contains(link->toolTip()), qPrintable(link->text()));
    }
    // One link's text holds a named anchor, the other a mail link.
    QVERIFY(group->findChild<QLabel *>("mdURLLabelBladeEnc")->text().contains(">BladeEnc<"));
    QVERIFY(group->findChild<QLabel *>("mdURLLabelAuthor")->text().contains("mailto:"));
}

void TestMainWindow::dropOnHolding()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Created in mixed case and dropped out of order: c, A, b.
    const QString c = dir.filePath("c.wav"), a = dir.filePath("A.wav"), b = dir.filePath("b.WAV");
    for (const QString &path : {c, a, b})
        touch(path);

    Window w;
    QVERIFY(dropOn(w.list("hlstbxFilesWaiting"), {c, a, b}));
    // Holding sorts its entries, so the drop order c, A, b comes out A, b, c; nothing goes to
    // Queue.
    QCOMPARE(texts(w.form.Holding()), QStringList({a, b, c}));
    QVERIFY(w.form.Queue()->isEmpty());
    // The output name replaces the extension with .mp3 whatever its case, so b.WAV gives b.mp3;
    // the input path keeps its trailing slash.
    QCOMPARE(w.form.Holding()->at(1)->OutputFileName(), QStringLiteral("b.mp3"));
    QCOMPARE(w.form.Holding()->at(1)->InputPathName(), dir.path() + '/');

    // Dropping the same files again gives second entries with the same text.
    QVERIFY(dropOn(w.list("hlstbxFilesWaiting"), {a}));
    // A second drop of A adds a second entry instead of being skipped.
    QCOMPARE(texts(w.form.Holding()), QStringList({a, a, b, c}));
}

void TestMainWindow::dropOnQueueOrDone_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("Queue") << 1;
    QTest::newRow("Done") << 2;
}

void TestMainWindow::dropOnQueueOrDone()
{
    QFETCH(int, tab);
    QTemporaryDir dir;
    const QStringList files = {dir.filePath("x.wav"), dir.filePath("y.wav"), dir.filePath("z.wav")};
    for (const QString &path : files)
        touch(path);

    Window w;
    w.showTab(tab);
    QListView *view = tab == 1 ? w.list("hlstbxFilesQueue") : w.list("hlstbxFilesDone");
    // Only Holding takes drops: these viewports do not accept them, so the drop stays ignored and
    // all three lists stay empty.
    QVERIFY(!view->viewport()->acceptDrops());
    QVERIFY(!dropOn(view, files));
    QVERIFY(w.form.Holding()->isEmpty());
    QVERIFY(w.form.Queue()->isEmpty());
    QVERIFY(w.form.Done()->isEmpty());
}

void TestMainWindow::dropTakesOnlyAudio()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("Folder"));
    const QString folder = dir.filePath("Folder");
    const QString notes = dir.filePath("Notes.txt");
    touch(notes, "just text");
    // A path longer than the old 259-character limit arrives whole.
    const QString longName = QString(200, QLatin1Char('n')) + QStringLiteral(".wav");
    // A 60-character folder and a 204-character file name make the full path longer than 259
    // characters whatever the temporary folder's own length.
    QVERIFY(QDir(folder).mkpath(QString(60, QLatin1Char('d'))));
    const QString longPath = folder + '/' + QString(60, QLatin1Char('d')) + '/' + longName;
    touch(longPath);
    QVERIFY(longPath.size() > 259);

    // In the folder: a hidden WAV and notes (passed over), and text named
    // like audio (refused by its content).
    touch(folder + QStringLiteral("/.hidden.wav"));
    touch(folder + QStringLiteral("/notes.txt"), "more text");
    const QString fake = folder + QStringLiteral("/fake.wav");
    touch(fake, "not audio at all");

    Window w;
    // Dropped together: a text file, the folder, and the long WAV file itself.
    QVERIFY(dropOn(w.list("hlstbxFilesWaiting"), {notes, folder, longPath}));
    // The folder brings the audio below it: the long path once more.
    QCOMPARE(texts(w.form.Holding()), QStringList({longPath, longPath}));
    // The long file name arrives whole as the input file name. In the message below, fake.wav is
    // named before Notes.txt, and the hidden file and the folder's notes are not named at all.
    QCOMPARE(w.form.Holding()->at(0)->InputFileName(), longName);
    // The others are named in one message, each with its reason.
    QCOMPARE(w.prompt.errors,
             QStringList{QStringLiteral("These files were not added:\n%1: it is a plain text document, not audio\n"
                                        "%2: it is a plain text document, not audio")
                             .arg(fake, notes)});
}

void TestMainWindow::removeTrack_data()
{
    QTest::addColumn<bool>("popup");
    QTest::addColumn<bool>("yes");
    // Remove from the toolbar button or from the pop-up, answered Yes or No.
    QTest::newRow("toolbar yes") << false << true;
    QTest::newRow("toolbar no") << false << false;
    QTest::newRow("popup yes") << true << true;
    QTest::newRow("popup no") << true << false;
}

void TestMainWindow::removeTrack()
{
    QFETCH(bool, popup);
    QFETCH(bool, yes);
    Window w;
    w.addHolding({"/m/a.wav", "/m/b.wav", "/m/c.wav"});
    // b.wav, the second track, is current and is the one the question names.
    w.form.Holding()->setCurrentIndex(1);
    // The scripted reply to the single confirmation.
    w.prompt.answer(yes);
    QVERIFY(w.showAndActivate());
    if (popup) {
        // Calls the pop-up's opening handler without showing the menu, so the items' enabled
        // states are worked out; Remove must be enabled.
        w.form.pmnuFileListPopup();
        QVERIFY(w.action("pmnuFileListRemove")->isEnabled());
        w.action("pmnuFileListRemove")->trigger();
    } else {
        QTest::mouseClick(w.find<QToolBar>("tbFiles")->findChild<QToolButton *>("tbbtnFilesRemove"), Qt::LeftButton);
    }
    // The question names the file without its folder, and the caption is "Confirm?".
    QCOMPARE(w.prompt.questions, QStringList({"Do you want to remove Track 'b.wav'?"}));
    QCOMPARE(w.prompt.captions, QStringList({"Confirm?"}));
    if (yes)
        QCOMPARE(texts(w.form.Holding()), QStringList({"/m/a.wav", "/m/c.wav"}));
    else
        QCOMPARE(texts(w.form.Holding()), QStringList({"/m/a.wav", "/m/b.wav", "/m/c.wav"}));
}

void TestMainWindow::removeOnlyFocusedTrack()
{
    Window w;
    w.addHolding({"/m/a.wav", "/m/b.wav", "/m/c.wav", "/m/d.wav"});
    TrackList *holding = w.form.Holding();
    // Three entries selected but d is current: only the current entry is asked about and removed;
    // the selection plays no part.
    holding->select(0);
    holding->select(1);
    holding->select(3);
    holding->setCurrentIndex(3);
    w.prompt.answerYes();
    w.action("tbbtnFilesRemove")->trigger();
    QCOMPARE(w.prompt.questions, QStringList({"Do you want to remove Track 'd.wav'?"}));
    QCOMPARE(texts(holding), QStringList({"/m/a.wav", "/m/b.wav", "/m/c.wav"}));
}

void TestMainWindow::removeFromEmptyListAsksNothing_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("Holding") << 0;
    QTest::newRow("Queue") << 1;
    QTest::newRow("Done") << 2;
}

void TestMainWindow::removeFromEmptyListAsksNothing()
{
    QFETCH(int, tab);
    Window w;
    // The other lists have tracks; the one shown has none.
    if (tab != 0)
        w.addHolding({"/m/h.wav"});
    if (tab != 1)
        w.addQueue({"/m/q.wav"});
    if (tab != 2)
        w.addDone({"/m/d.wav"});
    // The shown list is empty while the other two hold one track each.
    w.showTab(tab);
    // Both the button and the pop-up item are triggered; with the shown list empty neither asks,
    // and the two tracks in the other lists remain.
    w.action("tbbtnFilesRemove")->trigger();
    w.action("pmnuFileListRemove")->trigger();
    QVERIFY(w.prompt.questions.isEmpty());
    QCOMPARE(w.form.Holding()->count() + w.form.Queue()->count() + w.form.Done()->count(), 2);
}

void TestMainWindow::removeButtonWorksOnEveryTab()
{
    Window w;
    w.addQueue({"/m/q1.wav", "/m/q2.wav"});
    w.addDone({"/m/d1.wav"});
    w.showTab(1);
    // Queue's second entry is current; on Done nothing is set, and the switch itself makes its
    // only entry current, as tabSwitching shows.
    w.form.Queue()->setCurrentIndex(1);
    w.prompt.answerYes();
    w.action("tbbtnFilesRemove")->trigger();
    QCOMPARE(texts(w.form.Queue()), QStringList({"/m/q1.wav"}));
    w.showTab(2);
    w.prompt.answerYes();
    w.action("tbbtnFilesRemove")->trigger();
    QVERIFY(w.form.Done()->isEmpty());
    QCOMPARE(w.prompt.questions,
             QStringList({"Do you want to remove Track 'q2.wav'?", "Do you want to remove Track 'd1.wav'?"}));
}

void TestMainWindow::popupEnabling_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("queueCurrent");
    QTest::addColumn<int>("encodingRow");
    QTest::addColumn<QString>("enabled"); // Rename Add Remove Enqueue Dequeue as 0/1

    // Holding enables all but Dequeue, "11110", whether or not Queue has a current track.
    QTest::newRow("Holding") << 0 << -1 << -1 << "11110";
    QTest::newRow("Holding, Queue with an idle current track") << 0 << 1 << -1 << "11110";
    // In Queue only Dequeue can ever be enabled, and only for a current entry that is not being
    // encoded: idle gives "00001", encoding "00000".
    QTest::newRow("Queue empty") << 1 << -1 << -1 << "00000";
    QTest::newRow("Queue current idle") << 1 << 1 << -1 << "00001";
    QTest::newRow("Queue current encoding") << 1 << 0 << 0 << "00000";
    // Dequeue follows the current entry alone: another row being encoded does not disable it.
    QTest::newRow("Queue other current while encoding") << 1 << 1 << 0 << "00001";
    QTest::newRow("Done") << 2 << -1 << -1 << "00000";
}

void TestMainWindow::popupEnabling()
{
    QFETCH(int, tab);
    QFETCH(int, queueCurrent);
    QFETCH(int, encodingRow);
    QFETCH(QString, enabled);

    Window w;
    w.addHolding({"/m/h1.wav", "/m/h2.wav"});
    w.addDone({"/m/d1.wav"});
    // Queue gets its two tracks whenever a row asks for a current index or an encoding row.
    if (queueCurrent >= 0 || encodingRow >= 0)
        w.addQueue({"/m/q1.wav", "/m/q2.wav"});
    // The row is marked as being encoded by setting its flag directly, with no run started.
    if (encodingRow >= 0)
        w.form.Queue()->at(encodingRow)->Encoding = true;
    w.showTab(tab);
    // An explicit -1 on the Queue tab is needed, since switching to it makes the first entry
    // current.
    if (queueCurrent >= 0)
        w.form.Queue()->setCurrentIndex(queueCurrent);
    else if (tab == 1)
        w.form.Queue()->setCurrentIndex(-1);

    // The menu works out its items as it opens.
    QMenu *menu = w.find<QMenu>("pmnuFileList");
    // The pop-up is opened for real at (10, 10), since the states are worked out as it opens.
    menu->popup(QPoint(10, 10));
    QTRY_VERIFY(menu->isVisible());
    QString state;
    for (const char *name :
         {"pmnuFileListRename", "pmnuFileListAdd", "pmnuFileListRemove", "pmnuFileListEnqueue", "pmnuFileListDequeue"})
        state += w.action(name)->isEnabled() ? '1' : '0';
    // Hidden before the compare, so a failure does not leave the menu open for the following rows.
    menu->hide();
    QCOMPARE(state, enabled);
    QVERIFY(w.prompt.errors.isEmpty());
}

void TestMainWindow::popupOpensOnRightClick()
{
    Window w;
    w.addHolding({"/m/a.wav"});
    QVERIFY(w.showAndActivate());
    QWidget *viewport = w.list("hlstbxFilesWaiting")->viewport();
    const QPoint pos = viewport->rect().center();
    // A context menu event at the viewport's centre, as a right click sends it; the pop-up must
    // open with Enqueue enabled, Holding having a track.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
    QApplication::sendEvent(viewport, &event);
    QTRY_VERIFY(w.find<QMenu>("pmnuFileList")->isVisible());
    QVERIFY(w.action("pmnuFileListEnqueue")->isEnabled());
    w.find<QMenu>("pmnuFileList")->hide();
}

void TestMainWindow::tabSwitching_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("currentBefore");
    QTest::addColumn<int>("currentAfter");
    QTest::addColumn<QString>("details");

    // Rows give the tab, its current index before the switch and after it, and the details
    // expected; a list with no current entry gets its first, index 0.
    QTest::newRow("Queue, none current") << 1 << -1 << 0 << "q1.wav read-only";
    QTest::newRow("Queue, second current") << 1 << 1 << 1 << "q2.wav read-only";
    QTest::newRow("Done, none current") << 2 << -1 << 0 << "d1.wav read-only";
    QTest::newRow("Holding, none current") << 0 << -1 << 0 << "h1.wav editable";
    QTest::newRow("Holding, third current") << 0 << 2 << 2 << "h3.wav editable";
}

void TestMainWindow::tabSwitching()
{
    QFETCH(int, tab);
    QFETCH(int, currentBefore);
    QFETCH(int, currentAfter);
    QFETCH(QString, details);

    Window w;
    w.addHolding({"/m/h1.wav", "/m/h2.wav", "/m/h3.wav"});
    w.addQueue({"/m/q1.wav", "/m/q2.wav"});
    w.addDone({"/m/d1.wav"});
    // Start from another tab, so the switch is a change.
    w.showTab(tab == 0 ? 2 : 0);
    // The list the chosen tab shows, for the checks after the switch.
    TrackList *list = tab == 0 ? w.form.Holding() : tab == 1 ? w.form.Queue() : w.form.Done();
    list->setCurrentIndex(currentBefore);
    // Details before the switch, kept to show the switch changed them.
    const QString before = w.details();

    w.showTab(tab);
    QCOMPARE(w.form.ActiveList(), list);
    QCOMPARE(list->currentIndex(), currentAfter);
    QCOMPARE(w.form.ActiveIndex(), currentAfter);
    QCOMPARE(w.details(), details);
    QVERIFY(details != before);
    // In Holding the first entry gets the focus mark, not a selection.
    if (tab == 0 && currentBefore < 0)
        QVERIFY(list->selectedIndexes().empty());

    // An empty list stays without a current entry; the panel shows no track, read-only.
    Window empty;
    // A window with no tracks: on Holding the panel is editable with nothing in it; after
    // switching to Queue its current index stays -1 and the panel turns read-only.
    QCOMPARE(empty.details(), QStringLiteral(" editable"));
    empty.showTab(1);
    QCOMPARE(empty.form.ActiveIndex(), -1);
    QCOMPARE(empty.details(), QStringLiteral(" read-only"));
}

void TestMainWindow::listClicks()
{
    Window w;
    w.addHolding({"/m/h1.wav", "/m/h2.wav", "/m/h3.wav"});
    w.addQueue({"/m/q1.wav", "/m/q2.wav"});
    QVERIFY(w.showAndActivate());

    TrackListView *holding = w.list("hlstbxFilesWaiting");
    // A left click on the centre of row 1, h2, shows it in the panel.
    QTest::mouseClick(holding->viewport(), Qt::LeftButton, {},
                      holding->visualRect(holding->model()->index(1, 0)).center());
    QCOMPARE(w.details(), QStringLiteral("h2.wav editable"));

    // Moving with the keyboard counts as a click.
    QTest::keyClick(holding, Qt::Key_Down);
    QCOMPARE(w.details(), QStringLiteral("h3.wav editable"));

    // Adding tracks does not show anything anew: a change made to the record
    // behind the panel's back stays unseen.
    w.form.Holding()->at(2)->setInputFileName(QStringLiteral("changed.wav"));
    // h0 sorts first and shifts h3 to row 3; the panel keeps what it showed and does not pick up
    // the changed name.
    w.addHolding({"/m/h0.wav"});
    QCOMPARE(w.details(), QStringLiteral("h3.wav editable"));
    // Removing the track shown shows the one that is current after it.
    w.prompt.answerYes();
    // The current entry is h3, now at row 3; after removing it the current index is 2 and the
    // panel shows h2.
    w.action("tbbtnFilesRemove")->trigger();
    QCOMPARE(texts(w.form.Holding()), QStringList({"/m/h0.wav", "/m/h1.wav", "/m/h2.wav"}));
    QCOMPARE(w.form.Holding()->currentIndex(), 2);
    QCOMPARE(w.details(), QStringLiteral("h2.wav editable"));

    w.showTab(1);
    // Switching to Queue shows its first entry, read-only.
    QCOMPARE(w.details(), QStringLiteral("q1.wav read-only"));
    TrackListView *queue = w.list("hlstbxFilesQueue");
    QTest::mouseClick(queue->viewport(), Qt::LeftButton, {}, queue->visualRect(queue->model()->index(1, 0)).center());
    QCOMPARE(w.details(), QStringLiteral("q2.wav read-only"));

    // A click on an empty list changes nothing.
    w.form.Queue()->at(1)->setInputFileName(QStringLiteral("changed.wav"));
    // The record behind the panel is renamed, then the empty Done list is shown; the panel must
    // still show q2, so neither the switch nor the clicks below reload it.
    w.showTab(2);
    QCOMPARE(w.details(), QStringLiteral("q2.wav read-only"));
    TrackListView *done = w.list("hlstbxFilesDone");
    // A click in empty space of the empty list, then the click handler called directly; neither
    // changes the panel.
    QTest::mouseClick(done->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    w.form.hlstbxFilesClick(w.form.Done());
    QCOMPARE(w.details(), QStringLiteral("q2.wav read-only"));
}

// A right click moves the current entry to the row under the pointer, and
// the pop-up that follows acts on that track: the panel shows it at once, so
// Rename offers the track the panel shows.
void TestMainWindow::rightClickShowsTheTrackItActsOn()
{
    Window w;
    w.addHolding({"/m/h1.wav", "/m/h2.wav", "/m/h3.wav"});
    w.addQueue({"/m/q1.wav", "/m/q2.wav"});
    QVERIFY(w.showAndActivate());
    QMenu *menu = w.find<QMenu>("pmnuFileList");
    // As the window system gives it: the press moves the current entry, then
    // the pop-up is asked for at the same place.
    const auto rightClick = [&](TrackListView *view, int row) {
        const QPoint pos = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, pos);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(view->viewport(), &event);
        // Hidden before the release, so the release goes back to the list and not to the menu.
        QTRY_VERIFY(menu->isVisible());
        menu->hide();
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, pos);
    };

    TrackListView *holding = w.list("hlstbxFilesWaiting");
    QTest::mouseClick(holding->viewport(), Qt::LeftButton, {},
                      holding->visualRect(holding->model()->index(0, 0)).center());
    QCOMPARE(w.details(), QStringLiteral("h1.wav editable"));
    rightClick(holding, 2);
    QCOMPARE(w.form.Holding()->currentIndex(), 2);
    QCOMPARE(w.details(), QStringLiteral("h3.wav editable"));

    QString offered;
    // The rename dialog's handler records the name it suggests and cancels, so nothing is renamed.
    w.dialogs.enqueue([&offered](QDialog *dialog) {
        if (auto *rename = qobject_cast<TfrmRename *>(dialog))
            offered = rename->edtNewName()->text();
        return int(QDialog::Rejected);
    });
    w.form.pmnuFileListPopup();
    w.action("pmnuFileListRename")->trigger();
    // The suggestion is h3's output name, the track under the right click, not h1 clicked before
    // it.
    QCOMPARE(offered, QStringLiteral("h3.mp3"));

    w.showTab(1);
    TrackListView *queue = w.list("hlstbxFilesQueue");
    rightClick(queue, 1);
    QCOMPARE(w.details(), QStringLiteral("q2.wav read-only"));
}

void TestMainWindow::enqueueAndDequeueThroughPopup()
{
    Window w;
    // Holding sorts these into a, b, c, d, e, so rows 4, 1 and 2 below are e, b and c.
    w.addHolding({"/m/e.wav", "/m/c.wav", "/m/a.wav", "/m/d.wav", "/m/b.wav"});
    w.addQueue({"/m/z.wav"});
    TrackList *holding = w.form.Holding();
    holding->select(4); // e
    holding->select(1); // b
    holding->select(2); // c
    // Row 1 is b; its bit rate is set to 320 to show the record travels with the track to Queue
    // and back.
    holding->at(1)->EncodeBitRate = 320;

    w.form.pmnuFileListPopup();
    w.action("pmnuFileListEnqueue")->trigger();
    // Enqueued tracks are appended after z in Holding's order b, c, e, not in the order they were
    // selected.
    QCOMPARE(texts(w.form.Queue()), QStringList({"/m/z.wav", "/m/b.wav", "/m/c.wav", "/m/e.wav"}));
    QCOMPARE(texts(holding), QStringList({"/m/a.wav", "/m/d.wav"}));

    w.showTab(1);
    // Queue row 1 is b; a start time of "then" is set on it to show dequeue keeps it.
    w.form.Queue()->setCurrentIndex(1);
    w.form.Queue()->at(1)->setStartTime(QStringLiteral("then"));
    w.form.pmnuFileListPopup();
    QVERIFY(w.action("pmnuFileListDequeue")->isEnabled());
    w.action("pmnuFileListDequeue")->trigger();
    QCOMPARE(texts(w.form.Queue()), QStringList({"/m/z.wav", "/m/c.wav", "/m/e.wav"}));
    // b returns to its sorted place in Holding, at row 1, with its bit rate and start time.
    QCOMPARE(texts(holding), QStringList({"/m/a.wav", "/m/b.wav", "/m/d.wav"}));
    QCOMPARE(holding->at(1)->EncodeBitRate, 320);
    QCOMPARE(holding->at(1)->StartTime(), QStringLiteral("then"));
}

void TestMainWindow::typingAfterTrackLeavesHolding_data()
{
    QTest::addColumn<QString>("command");
    // Both take the shown track out of Holding: Remove deletes it after confirmation, Enqueue
    // moves it to Queue without asking.
    QTest::newRow("Remove") << "tbbtnFilesRemove";
    QTest::newRow("Enqueue") << "pmnuFileListEnqueue";
}

void TestMainWindow::typingAfterTrackLeavesHolding()
{
    // The real details panel: after the track shown leaves Holding, the panel
    // shows the entry that is current now, and typing edits that one.
    QFETCH(QString, command);
    ScriptedPrompt prompt;
    ScriptedDialogHost dialogs;
    TMainForm form(&prompt, &dialogs);
    for (const char *path : {"/m/a.wav", "/m/b.wav", "/m/c.wav"})
        form.lists()->AddToHolding(MakeTrackFromFile(QLatin1String(path)));
    TrackList *holding = form.Holding();
    // b is made current, selected and shown through the click handler, so the panel holds b.mp3.
    holding->setCurrentIndex(1);
    holding->select(1);
    form.hlstbxFilesClick(holding);
    QLineEdit *mp3Name = form.findChild<QWidget *>(QStringLiteral("fledtMP3File"))->findChild<QLineEdit *>();
    QCOMPARE(mp3Name->text(), QStringLiteral("b.mp3"));

    // The Yes answers Remove's confirmation; Enqueue asks nothing and leaves it unused.
    prompt.answerYes();
    form.findChild<QAction *>(command)->trigger();
    QCOMPARE(texts(holding), QStringList({"/m/a.wav", "/m/c.wav"}));
    // Holding is now a, c with a current at row 0, and the panel shows a.mp3.
    QCOMPARE(holding->currentIndex(), 0);
    QCOMPARE(mp3Name->text(), QStringLiteral("a.mp3"));

    // Typing replaces the whole text; every keystroke must edit a, the track now current, and
    // neither c nor the b that left.
    mp3Name->selectAll();
    QTest::keyClicks(mp3Name, QStringLiteral("typed.mp3"));
    QCOMPARE(holding->at(0)->OutputFileName(), QStringLiteral("typed.mp3"));
    QCOMPARE(holding->at(1)->OutputFileName(), QStringLiteral("c.mp3"));
    // Only after Enqueue is there a queued b, which keeps its own b.mp3.
    if (TfileInfo *queued = form.Queue()->at(0))
        QCOMPARE(queued->OutputFileName(), QStringLiteral("b.mp3"));
}

void TestMainWindow::listsScrollSideways()
{
    Window w;
    QVERIFY(w.showAndActivate());
    TrackListView *view = w.list("hlstbxFilesWaiting");
    const QString longPath = QStringLiteral("/music/") + QString(300, QLatin1Char('W')) + QStringLiteral(".wav");
    w.addHolding({"/m/a.wav", longPath, "/m/b.wav"});
    // The list's own measure of a text may add to the font's advance but never falls short of it.
    const int longWidth = view->textWidth(longPath);
    QVERIFY(longWidth >= view->fontMetrics().horizontalAdvance(longPath));
    QCOMPARE(view->widestTextWidth(), longWidth);
    // A line is at least one average character wider than the widest text.
    QVERIFY(view->lineWidth() >= longWidth + view->fontMetrics().averageCharWidth());

    // Every line, the first included, is as wide as the widest entry.
    QTRY_COMPARE(view->visualRect(view->model()->index(0, 0)).width(), view->lineWidth());
    QTRY_VERIFY(view->horizontalScrollBar()->maximum() > 0);
    // The bar must reach far enough to bring the line's end into view, to within 2 pixels.
    QVERIFY(view->horizontalScrollBar()->maximum() >= view->lineWidth() - view->viewport()->width() - 2);

    // Taking the long entry out narrows the lines again.
    w.prompt.answerYes();
    // The long entry's row is looked up by text, since Holding sorts it among the others.
    w.form.Holding()->setCurrentIndex(texts(w.form.Holding()).indexOf(longPath));
    w.action("tbbtnFilesRemove")->trigger();
    // The widest width is recomputed from the two entries left.
    QCOMPARE(view->widestTextWidth(), qMax(view->textWidth("/m/a.wav"), view->textWidth("/m/b.wav")));
    QTRY_COMPARE(view->horizontalScrollBar()->maximum(), 0);

    // Texts that need shaping are measured whole.
    const QString shaped = QStringLiteral("/m/\u0645\u0648\u0633\u064a\u0642\u0649 \u0e40\u0e1e\u0e25\u0e07.wav");
    // Arabic and Thai text must be measured with shaping, giving exactly the font's advance for
    // the whole string.
    QCOMPARE(view->textWidth(shaped), view->fontMetrics().horizontalAdvance(shaped));

    // Bulk changes (a batch load, an enqueue of everything) are measured too.
    std::vector<TrackPtr> many;
    // 1000 tracks named 0000 to 0999, zero-padded to four digits, plus the long path, all added in
    // one call.
    for (int i = 0; i < 1000; ++i)
        many.push_back(MakeTrackFromFile(QStringLiteral("/bulk/%1.wav").arg(i, 4, 10, QLatin1Char('0'))));
    many.push_back(MakeTrackFromFile(longPath));
    w.form.Holding()->addAll(std::move(many));
    QCOMPARE(view->widestTextWidth(), longWidth);
    w.form.Holding()->selectAll();
    w.form.lists()->EnqueueSelected();
    // After enqueuing everything, Holding's widest width is 0 and Queue's is the long path's.
    QCOMPARE(view->widestTextWidth(), 0);
    QCOMPARE(w.list("hlstbxFilesQueue")->widestTextWidth(), longWidth);
}

void TestMainWindow::recentFiles()
{
    Window w;
    QAction *recentItem = w.action("FileRecentFilesItem");
    QMenu *recent = w.find<QMenu>("FileRecentFiles");
    QVERIFY(!recentItem->isEnabled());
    QVERIFY(recent->actions().isEmpty());

    QTemporaryDir dir;
    QStringList paths;
    // Eleven missing files are loaded in turn; each still becomes the batch name and a recent
    // entry, and the list keeps ten, newest first: batch10 down to batch1, with batch0 dropped.
    for (int i = 0; i < 11; ++i) {
        paths << dir.filePath(QStringLiteral("batch%1.mkb").arg(i));
        w.form.LoadBatchFile(paths.last()); // none of them exists
    }
    QVERIFY(recentItem->isEnabled());
    QCOMPARE(w.form.BatchFileName(), paths.last());
    QCOMPARE(recent->actions().size(), 10);
    // Menu keys 1 to 9 then A for the tenth, so item 0 reads "&1 " and batch10's path, item 9 "&A
    // " and batch1's.
    const QString keys = QStringLiteral("123456789A");
    for (int i = 0; i < 10; ++i) {
        const QString expected = paths.at(10 - i);
        QCOMPARE(recent->actions().at(i)->text(), QStringLiteral("&%1 %2").arg(keys.at(i)).arg(expected));
        QCOMPARE(recent->actions().at(i)->text(), RecentFiles::caption(i, expected));
    }
    QVERIFY(w.form.Holding()->isEmpty());
    QVERIFY(w.prompt.errors.isEmpty());

    // Opening a path again, in other letter case, moves it to the top.
    const QString again = paths.at(3).toUpper();
    // batch3's path in upper case matches its entry without regard to case: it moves to the top,
    // shown in the new spelling, and the list stays at ten.
    w.form.LoadBatchFile(again);
    QCOMPARE(recent->actions().size(), 10);
    QCOMPARE(recent->actions().at(0)->text(), RecentFiles::caption(0, again));
    int sameFile = 0;
    // mid(3) skips the "&k " prefix to compare the path alone; exactly one item names batch3.
    for (QAction *a : recent->actions())
        sameFile += a->text().mid(3).compare(paths.at(3), Qt::CaseInsensitive) == 0;
    QCOMPARE(sameFile, 1);

    // An "&" in a path is shown, not taken as an accelerator.
    w.form.LoadBatchFile("/m/Rock & Roll.mkb");
    // An "&" in the path is doubled in the caption, while the item's data keeps the real path to
    // load.
    QCOMPARE(recent->actions().at(0)->text(), QStringLiteral("&1 /m/Rock && Roll.mkb"));
    QCOMPARE(recent->actions().at(0)->data().toString(), QStringLiteral("/m/Rock & Roll.mkb"));
}

void TestMainWindow::recentFileChosenLoadsIt()
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first.mkb");
    const QString second = dir.filePath("second.mkb");
    {
        // A sorted list allowing multiple selection, in a scope of its own, written to the first
        // file before the window exists.
        TrackList tracks(TrackList::Order::Sorted, TrackList::Selection::Multiple);
        tracks.add(MakeTrackFromFile("/m/one.wav"));
        tracks.add(MakeTrackFromFile("/m/two.wav"));
        BatchFile::SaveBatchFile(first, tracks);
    }
    Window w;
    w.form.LoadBatchFile(first);
    w.form.LoadBatchFile(second); // missing: adds nothing, still listed
    QCOMPARE(texts(w.form.Holding()), QStringList({"/m/one.wav", "/m/two.wav"}));

    QMenu *recent = w.find<QMenu>("FileRecentFiles");
    // second, loaded last, is at the top, so first is at index 1.
    QCOMPARE(recent->actions().at(1)->data().toString(), first);
    recent->actions().at(1)->trigger();
    // Loading adds to Holding instead of replacing it, so each track is now there twice.
    QCOMPARE(texts(w.form.Holding()), QStringList({"/m/one.wav", "/m/one.wav", "/m/two.wav", "/m/two.wav"}));
    QCOMPARE(w.form.BatchFileName(), first);
    // Choosing it moves first back to the top of the recent paths.
    QCOMPARE(w.find<RecentFiles>("MRUManager")->paths(), QStringList({first, second}));
    QVERIFY(w.prompt.errors.isEmpty());
}

void TestMainWindow::fileNewClearsEverything()
{
    Window w;
    w.addHolding({"/m/a.wav", "/m/b.wav"});
    w.addQueue({"/m/q.wav"});
    w.addDone({"/m/d.wav"});
    w.form.setBatchFileName("/m/x.mkb");
    // A recent entry that New must leave in place.
    w.find<RecentFiles>("MRUManager")->add("/m/x.mkb");
    w.form.Holding()->setCurrentIndex(0);
    w.form.hlstbxFilesClick(w.form.Holding());
    QCOMPARE(w.details(), QStringLiteral("a.wav editable"));
    w.action("sbtnNew")->trigger();
    QVERIFY(w.form.Holding()->isEmpty());
    // The details panel shows no track, as at start: empty boxes, figures of 0.
    for (const char *name : {"fledtWAVFile", "diredtWAVFile", "fledtMP3File", "diredtMP3File"})
        QVERIFY2(w.find<QWidget>(name)->findChild<QLineEdit *>()->text().isEmpty(), name);
    for (const char *name : {"stxtWAVSample", "stxtWAVSize", "stxtWAVLength", "stxtMP3Size", "stxtMP3Length"})
        QCOMPARE(w.find<QLabel>(name)->text(), QStringLiteral("0"));
    QVERIFY(w.form.Queue()->isEmpty());
    QVERIFY(w.form.Done()->isEmpty());
    QVERIFY(w.form.BatchFileName().isEmpty());
    // New clears the lists and the batch name but keeps the recent files, and asks nothing even
    // with tracks in Holding.
    QCOMPARE(w.find<RecentFiles>("MRUManager")->paths(), QStringList({"/m/x.mkb"}));
    QVERIFY(w.prompt.questions.isEmpty());

    w.addHolding({"/m/c.wav"});
    // The menu item does the same as the toolbar button.
    w.action("FileNewItem")->trigger();
    QVERIFY(w.form.Holding()->isEmpty());
}

void TestMainWindow::saveAndOpen()
{
    QTemporaryDir dir;
    Window w;
    w.addHolding({"/m/c.wav", "/m/a.wav", "/m/b.wav"});
    w.addQueue({"/m/queued.wav"});

    // Save with no batch file yet asks for a name; the default suffix is added.
    const QString saved = dir.filePath("mybatch.mkb");
    w.dialogs.enqueue([&](QDialog *dialog) {
        auto *fd = qobject_cast<QFileDialog *>(dialog);
        // Any dialog other than a file dialog is refused.
        if (!fd)
            return int(QDialog::Rejected);
        // The save dialog's own settings.
        if (fd->acceptMode() != QFileDialog::AcceptSave || fd->defaultSuffix() != QLatin1String("mkb") ||
            fd->testOption(QFileDialog::DontConfirmOverwrite) ||
            fd->nameFilters() != QStringList({"Marlisk Bacth (*.mkb)", "All Files (*)"}))
            return int(QDialog::Rejected);
        fd->setDirectory(dir.path());
        // "mybatch" has no suffix; the dialog's default suffix makes the file mybatch.mkb.
        fd->selectFile(QStringLiteral("mybatch"));
        return int(QDialog::Accepted);
    });
    w.action("FileSaveItem")->trigger();
    QCOMPARE(w.dialogs.shown, QStringList({"SaveDialog"}));
    QVERIFY(QFile::exists(saved));
    QCOMPARE(w.form.BatchFileName(), saved);
    // Three tracks are written: Holding's, not the queued one.
    QCOMPARE(BatchFile::ReadBatchFile(saved).size(), size_t(3));
    // Saving does not add to the recent files; only opening does, as shown further down.
    QVERIFY(w.find<RecentFiles>("MRUManager")->isEmpty());

    // Save again writes without a dialog.
    w.addHolding({"/m/d.wav"});
    w.action("sbtnSave")->trigger();
    QCOMPARE(w.dialogs.shown.size(), 1);
    QCOMPARE(BatchFile::ReadBatchFile(saved).size(), size_t(4));

    // Save As always asks; cancelling changes nothing.
    w.dialogs.reject();
    // Save As refused: the batch name stays the saved one.
    w.action("FileSaveAsItem")->trigger();
    QCOMPARE(w.dialogs.shown.size(), 2);
    QCOMPARE(w.form.BatchFileName(), saved);
    const QString other = dir.filePath("other.mkb");
    w.dialogs.enqueue(ScriptedDialogHost::chooseFile(other));
    w.action("sbtnSaveAs")->trigger();
    QCOMPARE(w.form.BatchFileName(), other);
    QVERIFY(QFile::exists(other));

    // After New, Save asks again.
    w.action("FileNewItem")->trigger();
    // After New there is no batch name, so Save opens its dialog again; refused, the name stays
    // empty, making four dialogs in all.
    w.dialogs.reject();
    w.action("FileSaveItem")->trigger();
    QCOMPARE(w.dialogs.shown.last(), QStringLiteral("SaveDialog"));
    QCOMPARE(w.dialogs.shown.size(), 4);
    QVERIFY(w.form.BatchFileName().isEmpty());

    // Open: an existing file, no suffix added; the tracks join Holding.
    w.addHolding({"/m/z.wav"});
    // Holding holds z; opening the saved file joins its four tracks, sorted in with z.
    w.dialogs.enqueue([&](QDialog *dialog) {
        auto *fd = qobject_cast<QFileDialog *>(dialog);
        if (!fd || fd->objectName() != QLatin1String("OpenDialog") || fd->fileMode() != QFileDialog::ExistingFile ||
            !fd->defaultSuffix().isEmpty() || fd->acceptMode() != QFileDialog::AcceptOpen)
            return int(QDialog::Rejected);
        return ScriptedDialogHost::chooseFile(saved)(dialog);
    });
    w.action("sbtnOpen")->trigger();
    QCOMPARE(w.form.BatchFileName(), saved);
    QCOMPARE(texts(w.form.Holding()), QStringList({"/m/a.wav", "/m/b.wav", "/m/c.wav", "/m/d.wav", "/m/z.wav"}));
    // Opening records the file as the one recent path.
    QCOMPARE(w.find<RecentFiles>("MRUManager")->paths(), QStringList({saved}));

    // Cancelling Open does nothing.
    w.dialogs.reject();
    w.action("FileOpenItem")->trigger();
    QCOMPARE(w.form.Holding()->count(), 5);
    // Every dialog that appeared had a queued answer.
    QCOMPARE(w.dialogs.unexpectedDialogs, 0);
    QVERIFY(w.prompt.errors.isEmpty());
}

void TestMainWindow::saveFailureShowsErrorAndKeepsOldFile()
{
    QTemporaryDir dir;
    Window w;
    w.addHolding({"/m/a.wav"});

    // A folder that is a file: nothing can be written below it.
    touch(dir.filePath("plainfile"));
    const QString impossible = dir.filePath("plainfile/batch.mkb");
    w.dialogs.enqueue(ScriptedDialogHost::chooseFile(impossible));
    w.action("FileSaveAsItem")->trigger();
    // The error names the path, and the batch name is set to it even though nothing was written.
    QCOMPARE(w.prompt.errors, QStringList({QStringLiteral("Unable to write to %1").arg(impossible)}));
    QCOMPARE(w.form.BatchFileName(), impossible);

    // A disk that fills up halfway: the old batch file stays whole.
    const QString path = dir.filePath("kept.mkb");
    // A first save, with the one track, gives the old file that must survive the failing save.
    w.form.SaveBatchFile(path);
    QFile oldFile(path);
    QVERIFY(oldFile.open(QIODevice::ReadOnly));
    const QByteArray before = oldFile.readAll();
    oldFile.close();
    // 400 more tracks make the next file far larger than the 4096-byte cap set below.
    for (int i = 0; i < 400; ++i)
        w.addHolding({QStringLiteral("/music/a rather long folder name/track number %1.wav").arg(i)});
    struct rlimit old = {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; with it
    // ignored, the write fails with an error instead.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    // Only the soft limit is lowered, to 4096 bytes, so the old limit can be restored.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    w.prompt.errors.clear();
    w.action("FileSaveItem")->trigger();
    // The limit and the handler are restored right after the save, before any QCOMPARE could
    // return early and leave them in place.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    QCOMPARE(w.prompt.errors, QStringList({QStringLiteral("Unable to write to %1").arg(path)}));
    QVERIFY(oldFile.open(QIODevice::ReadOnly));
    // The old file's bytes are unchanged after the failed save.
    QCOMPARE(oldFile.readAll(), before);

    // The window goes on working.
    w.action("FileSaveItem")->trigger();
    // With the limit gone, Save writes all 401 tracks, the first plus 400, and no further error is
    // added.
    QCOMPARE(BatchFile::ReadBatchFile(path).size(), size_t(401));
    QCOMPARE(w.prompt.errors.size(), 1);
}

void TestMainWindow::mainToolbarCannotBeHidden()
{
    Window w;
    QVERIFY(w.showAndActivate());
    QToolBar *bar = w.find<QToolBar>("tlbrMain");
    QVERIFY(bar->isVisible());
    // There is no context menu that lists it.
    QVERIFY(!static_cast<QMainWindow &>(w.form).createPopupMenu());
    // createPopupMenu returns null, so no menu can uncheck the toolbar; a right click on it opens
    // no pop-up either.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), bar->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(bar, &event);
    QVERIFY(!QApplication::activePopupWidget());

    // Toggling, hiding and closing each leave the toolbar shown, still docked at the top.
    bar->toggleViewAction()->trigger();
    QTRY_VERIFY(bar->isVisible());
    bar->hide();
    QTRY_VERIFY(bar->isVisible());
    bar->close();
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(w.form.toolBarArea(bar), Qt::TopToolBarArea);
}

void TestMainWindow::mainToolbarFloatsAndDocksBack()
{
    Window w;
    QVERIFY(w.showAndActivate());
    QToolBar *bar = w.find<QToolBar>("tlbrMain");
    QVERIFY(bar->isFloatable());
    QVERIFY(bar->isMovable());

    // Drag the toolbar by its handle down into the window, where it cannot
    // dock. The toolbar follows the mouse as a window of its own once it
    // leaves its dock, so every event goes to it directly.
    // The handle lies just inside the toolbar's margin.
    const QPoint start = bar->mapToGlobal(QPoint(bar->layout()->contentsMargins().left() + 2, bar->height() / 2));
    // Each event carries the local and the global position, the local one computed against the
    // toolbar's current place, since the toolbar moves during the drag.
    auto send = [bar](QEvent::Type type, const QPoint &global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(bar->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Thirty moves of 10 pixels, down to 300 pixels below and 40 to the right of the start, then
    // the release there.
    for (int y = 10; y <= 300; y += 10)
        send(QEvent::MouseMove, start + QPoint(40, y), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(40, 300), Qt::NoButton);
    QTRY_VERIFY(bar->isFloating());
    QVERIFY(bar->isVisible());

    // Closing the floating toolbar docks it back at the top.
    bar->close();
    QTRY_VERIFY(!bar->isFloating());
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(w.form.toolBarArea(bar), Qt::TopToolBarArea);
    // Back at the top, the toolbar lies above the central widget.
    QTRY_VERIFY(bar->geometry().bottom() < w.form.centralWidget()->geometry().top());
}

void TestMainWindow::renameThroughHost_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("OK stores") << true << "Renamed.mp3"
                               << "Renamed.mp3";
    QTest::newRow("Cancel keeps") << false << "Renamed.mp3"
                                  << "b.mp3";
    // A name made only of blanks counts as empty and leaves b.mp3.
    QTest::newRow("OK with an empty name keeps") << true << "  "
                                                 << "b.mp3";
}

void TestMainWindow::renameThroughHost()
{
    QFETCH(bool, accept);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    Window w;
    w.addHolding({"/m/a.wav", "/m/b.wav"});
    w.form.Holding()->setCurrentIndex(1);
    QString shownName;
    bool focused = false;
    w.dialogs.enqueue([&](QDialog *dialog) {
        auto *rename = qobject_cast<TfrmRename *>(dialog);
        if (!rename)
            return int(QDialog::Rejected);
        shownName = rename->edtNewName()->text();
        // The name box must have the focus when the dialog runs.
        focused = rename->focusWidget() == rename->edtNewName();
        rename->edtNewName()->setText(typed);
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    });
    w.form.pmnuFileListPopup();
    QVERIFY(w.action("pmnuFileListRename")->isEnabled());
    w.action("pmnuFileListRename")->trigger();
    QCOMPARE(w.dialogs.classes, QStringList({"TfrmRename"}));
    QCOMPARE(shownName, QStringLiteral("b.mp3"));
    QVERIFY(focused);
    QCOMPARE(w.form.Holding()->at(1)->OutputFileName(), expected);
    QCOMPARE(w.form.Holding()->at(0)->OutputFileName(), QStringLiteral("a.mp3"));
    // Only the output name changes; a.wav's name and b's input path stay.
    QCOMPARE(w.form.Holding()->at(1)->FullName(), QStringLiteral("/m/b.wav"));
    // A stored name is shown at once; otherwise the panel is left as it was (empty).
    const QString shown = w.find<QWidget>("fledtMP3File")->findChild<QLineEdit *>()->text();
    // With b.mp3 kept, the panel's output box stays empty, as no track was clicked to show.
    QCOMPARE(shown, expected != QLatin1String("b.mp3") ? expected : QString());

    // Without a current track nothing is shown.
    Window none;
    none.addHolding({"/m/a.wav"});
    // With no current entry the item opens no dialog.
    none.action("pmnuFileListRename")->trigger();
    QVERIFY(none.dialogs.shown.isEmpty());
}

void TestMainWindow::renameDialogRunsModally()
{
    // The real dialog, run by the window's own host.
    ScriptedPrompt prompt;
    // No dialog host is given, so the real rename dialog runs.
    TMainForm form(&prompt);
    form.lists()->AddToHolding(MakeTrackFromFile("/m/song.wav"));
    form.Holding()->setCurrentIndex(0);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QString caption, label, okText, cancelText, initial;
    bool okDefault = false, focused = false, hasCloseButton = true;
    bool centred = false;
    // A zero-time single shot runs once the dialog's modal loop is running, when it is the active
    // modal widget; the values are stored in locals and compared after the trigger returns.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TfrmRename *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        caption = dialog->windowTitle();
        label = dialog->findChild<QLabel *>("lblNewName")->text();
        okText = dialog->btnOK()->text();
        cancelText = dialog->btnCancel()->text();
        okDefault = dialog->btnOK()->isDefault();
        initial = dialog->edtNewName()->text();
        focused = QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog->edtNewName(); });
        // True if either the close button hint or the system menu hint is set; the dialog must
        // have neither.
        hasCloseButton = dialog->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
        const QPoint screenCentre = dialog->screen()->availableGeometry().center();
        // Centred when the frame's centre is within 2 pixels, by Manhattan distance, of the
        // available area's centre.
        centred = (dialog->frameGeometry().center() - screenCentre).manhattanLength() <= 2;
        // Typed text replaces the selected old name; Enter presses the default button.
        QTest::keyClicks(dialog->edtNewName(), QStringLiteral("Typed.mp3"));
        QTest::keyClick(dialog->edtNewName(), Qt::Key_Return);
    });
    form.findChild<QAction *>("pmnuFileListRename")->trigger();
    QCOMPARE(caption, QStringLiteral("Rename"));
    QCOMPARE(label, QStringLiteral("New Name:"));
    QCOMPARE(okText, QStringLiteral("OK"));
    QCOMPARE(cancelText, QStringLiteral("Cancel"));
    QVERIFY(okDefault);
    QCOMPARE(initial, QStringLiteral("song.mp3"));
    QVERIFY(focused);
    QVERIFY(!hasCloseButton);
    QVERIFY(centred);
    QCOMPARE(form.Holding()->at(0)->OutputFileName(), QStringLiteral("Typed.mp3"));

    // Cancel closes it and changes nothing.
    QTimer::singleShot(0, [&] {
        // Cancel after changing the text: the name stays Typed.mp3 and no modal widget is left.
        if (auto *dialog = qobject_cast<TfrmRename *>(QApplication::activeModalWidget())) {
            dialog->edtNewName()->setText(QStringLiteral("Other.mp3"));
            QTest::mouseClick(dialog->btnCancel(), Qt::LeftButton);
        }
    });
    form.findChild<QAction *>("pmnuFileListRename")->trigger();
    QCOMPARE(form.Holding()->at(0)->OutputFileName(), QStringLiteral("Typed.mp3"));
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMainWindow::fileButtonsFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("dialog");   // the dialog it opens, if any
    QTest::addColumn<int>("questions");    // the questions it asks
    QTest::addColumn<bool>("cancelAsked"); // Cancel Encoding was requested
    // Insert opens the add dialog, Ctrl+F the locate form; Ctrl+Delete and F5 each ask one
    // question; Shift+F5 only sets the cancel request.
    QTest::newRow("Insert adds files") << int(Qt::Key_Insert) << 0 << "openMusicFiles" << 0 << false;
    QTest::newRow("Ctrl+Delete removes") << int(Qt::Key_Delete) << int(Qt::ControlModifier) << "" << 1 << false;
    QTest::newRow("Ctrl+F searches") << int(Qt::Key_F) << int(Qt::ControlModifier) << "frmLocateFiles" << 0 << false;
    QTest::newRow("F5 starts encoding") << int(Qt::Key_F5) << 0 << "" << 1 << false;
    QTest::newRow("Shift+F5 cancels encoding") << int(Qt::Key_F5) << int(Qt::ShiftModifier) << "" << 0 << true;
}

// The file toolbar's buttons, which no menu holds, answer keys of their own
// from the Holding list.
void TestMainWindow::fileButtonsFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, dialog);
    QFETCH(int, questions);
    QFETCH(bool, cancelAsked);
    Window w;
    w.addHolding({"/m/a.wav"});
    w.form.Holding()->setCurrentIndex(0);
    QVERIFY(w.showAndActivate());
    TrackListView *list = w.list("hlstbxFilesWaiting");
    list->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), list);
    // One refusal queued for whichever dialog the key opens; it is left unused where none opens.
    w.dialogs.reject();
    QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // An empty dialog column means no dialog at all.
    QCOMPARE(w.dialogs.shown, dialog.isEmpty() ? QStringList() : QStringList{dialog});
    QCOMPARE(int(w.prompt.questions.size()), questions);
    QCOMPARE(w.form.CancelRequest(), cancelAsked);
}

void TestMainWindow::shortcuts_data()
{
    QTest::addColumn<QString>("target"); // "edit", "readonly" or "list"
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("editText"); // the text box's text afterwards
    QTest::addColumn<bool>("viewLogChecked");
    QTest::addColumn<bool>("windowOpen");

    // In a writable box Ctrl+X cuts the selection and Ctrl+V pastes; in a read-only box both leave
    // "hello"; only from the list do the window's Ctrl+V (View Log) and Ctrl+X (Exit) act.
    QTest::newRow("Ctrl+X in a text box cuts") << "edit" << int(Qt::Key_X) << "" << false << true;
    QTest::newRow("Ctrl+V in a text box pastes") << "edit" << int(Qt::Key_V) << "hellopasted" << false << true;
    QTest::newRow("Ctrl+X in a read-only box") << "readonly" << int(Qt::Key_X) << "hello" << false << true;
    QTest::newRow("Ctrl+V in a read-only box") << "readonly" << int(Qt::Key_V) << "hello" << false << true;
    QTest::newRow("Ctrl+V on the list toggles View Log") << "list" << int(Qt::Key_V) << "hello" << true << true;
    QTest::newRow("Ctrl+X on the list exits") << "list" << int(Qt::Key_X) << "hello" << false << false;
}

void TestMainWindow::shortcuts()
{
    QFETCH(QString, target);
    QFETCH(int, key);
    QFETCH(QString, editText);
    QFETCH(bool, viewLogChecked);
    QFETCH(bool, windowOpen);

    Window w;
    w.addHolding({"/m/a.wav"});
    // A text box in the window, where the details panel puts its boxes.
    auto *edit = new QLineEdit(QStringLiteral("hello"));
    edit->setReadOnly(target == QLatin1String("readonly"));
    // Added to the details area's layout, which makes the window its parent, so the form deletes
    // it.
    w.detailsArea()->layout()->addWidget(edit);
    QVERIFY(w.showAndActivate());
    QApplication::clipboard()->setText(QStringLiteral("pasted"));

    QWidget *focus = target == QLatin1String("list") ? static_cast<QWidget *>(w.list("hlstbxFilesWaiting")) : edit;
    focus->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), focus);
    // For X the whole text is selected so a cut empties it; for V the cursor goes to the end, so a
    // paste gives "hello" plus "pasted".
    if (key == Qt::Key_X)
        edit->selectAll();
    else
        edit->end(false);
    QTest::keyClick(focus, Qt::Key(key), Qt::ControlModifier);

    QCOMPARE(edit->text(), editText);
    QCOMPARE(w.action("FileViewLog")->isChecked(), viewLogChecked);
    QCOMPARE(w.form.isVisible(), windowOpen);
    if (target == QLatin1String("edit") && key == Qt::Key_X)
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello"));
    // No key added or removed a track.
    QCOMPARE(w.form.Holding()->count(), 1);
}

void TestMainWindow::favoriteFolders()
{
    FavoriteFolders favorites;
    QVERIFY(favorites.isEmpty());
    // With no folders, first() gives an empty string.
    QVERIFY(favorites.first().isEmpty());
    // Twelve folders added, ten kept: /music/11, the newest, first, down to /music/2.
    for (int i = 0; i < 12; ++i)
        favorites.add(QStringLiteral("/music/%1").arg(i));
    QCOMPARE(favorites.folders().size(), 10);
    QCOMPARE(favorites.first(), QStringLiteral("/music/11"));
    QCOMPARE(favorites.folders().last(), QStringLiteral("/music/2"));

    // A folder added again moves to the top; a trailing slash is the same folder.
    favorites.add(QStringLiteral("/music/5/"));
    QCOMPARE(favorites.folders().size(), 10);
    QCOMPARE(favorites.first(), QStringLiteral("/music/5"));
    QCOMPARE(favorites.folders().count(QStringLiteral("/music/5")), 1);
    // The others shift down one place, so /music/11 is second.
    QCOMPARE(favorites.folders().at(1), QStringLiteral("/music/11"));
    // An empty folder is not added and does not change the top.
    favorites.add(QString());
    QCOMPARE(favorites.first(), QStringLiteral("/music/5"));
}

void TestMainWindow::musicFileDialog()
{
    QTemporaryDir dir;
    QDir root(dir.path());
    QVERIFY(root.mkpath("one") && root.mkpath("two"));
    touch(dir.filePath("one/FOO.WAV"));
    touch(dir.filePath("one/bar.wav"));
    touch(dir.filePath("one/song.aif"));
    touch(dir.filePath("one/song2.aiff"));
    touch(dir.filePath("one/album.FLAC"));
    touch(dir.filePath("one/take.ogg"));
    touch(dir.filePath("one/talk.opus"));
    touch(dir.filePath("one/readme.txt"));
    // A file with no extension, shown only by All Files.
    touch(dir.filePath("one/NODOT"));

    FavoriteFolders favorites;
    // Added two, then one, so one is the first favourite and the box's first item.
    favorites.add(dir.filePath("two"));
    favorites.add(dir.filePath("one"));
    MusicFileDialog dialog(&favorites);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Selet File(s) To Encode"));
    QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(dialog.defaultSuffix(), QStringLiteral("wav"));
    QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    const QStringList filters = dialog.nameFilters();
    // Filter 0, the combined audio filter, is checked by its prefix only; the others are compared
    // exactly.
    QCOMPARE(filters.mid(1), QStringList({"WAV Files (*.wav)", "AIF Files (*.aif *.aif?)", "FLAC Files (*.flac)",
                                          "Ogg Vorbis and Opus Files (*.ogg *.oga *.opus)", "All Files (*)"}));
    QVERIFY2(filters.at(0).startsWith(QStringLiteral("Audio Files (")), qPrintable(filters.at(0)));
    // It opens in the first favourite.
    QCOMPARE(QDir::cleanPath(dialog.directory().absolutePath()), QDir::cleanPath(dir.filePath("one")));

    // The favourites row stands above the file list.
    QComboBox *combo = dialog.favoritesBox();
    QVERIFY(combo);
    QCOMPARE(combo->toolTip(), QStringLiteral("Pick A Folder From Your Favorites List"));
    QCOMPARE(dialog.addFavoriteButton()->toolTip(), QStringLiteral("Add Current Folder To Favorites List"));
    QCOMPARE(dialog.findChild<QLabel *>("lblFavorites")->text(), QStringLiteral("Favorites"));
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), dir.filePath("one"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *list = dialog.findChild<QListView *>("listView");
    QVERIFY(list);
    QVERIFY(combo->mapTo(&dialog, QPoint()).y() < list->mapTo(&dialog, QPoint()).y());

    // Each filter shows its files whatever their letter case.
    auto shownNames = [&] {
        QStringList names;
        // Names of the rows under the list's root, sorted so the compare does not depend on the
        // model's order.
        QAbstractItemModel *model = list->model();
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row)
            names << model->index(row, 0, list->rootIndex()).data().toString();
        names.sort();
        return names;
    };
    // The first, every format libsndfile reads, is the one shown at first.
    QTRY_COMPARE(shownNames(),
                 QStringList({"FOO.WAV", "album.FLAC", "bar.wav", "song.aif", "song2.aiff", "take.ogg", "talk.opus"}));
    // Expected names for filters 1 to 5: the "aif?" pattern takes .aiff too, and All Files adds
    // the text file and NODOT.
    const QList<QStringList> perFilter{
        {"FOO.WAV", "bar.wav"},
        {"song.aif", "song2.aiff"},
        {"album.FLAC"},
        {"take.ogg", "talk.opus"},
        {"FOO.WAV", "NODOT", "album.FLAC", "bar.wav", "readme.txt", "song.aif", "song2.aiff", "take.ogg", "talk.opus"}};
    for (int i = 0; i < perFilter.size(); ++i) {
        // Each filter is selected in turn; QTRY because the model fills in later.
        dialog.selectNameFilter(filters.at(i + 1));
        QTRY_COMPARE(shownNames(), perFilter.at(i));
    }

    // Choosing a favourite switches the folder; adding puts the current folder on top.
    combo->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal is emitted as a user's pick would;
    // the dialog switches to two.
    emit combo->activated(1);
    QCOMPARE(QDir::cleanPath(dialog.directory().absolutePath()), QDir::cleanPath(dir.filePath("two")));
    dialog.setDirectory(dir.path());
    // Adding the current folder puts its clean path first, making three items.
    QTest::mouseClick(dialog.addFavoriteButton(), Qt::LeftButton);
    QCOMPARE(favorites.first(), QDir::cleanPath(dir.path()));
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QDir::cleanPath(dir.path()));
    dialog.reject();
}

void TestMainWindow::fileDialogsShowTheirColumns_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("add files") << "openMusicFiles";
    QTest::newRow("open batch file") << "OpenDialog";
    QTest::newRow("save batch file") << "SaveDialog";
}

void TestMainWindow::fileDialogsShowTheirColumns()
{
    QFETCH(QString, dialog);
    QTemporaryDir dir;
    // A file, a batch file and a folder: three rows in every one of these dialogs.
    touch(dir.filePath("A rather long name, track 01.wav"), QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
    touch(dir.filePath("x.mkb"), "[FILE0]\nFullName=/m/a.wav\n");
    QVERIFY(QDir(dir.path()).mkdir("Sub folder"));

    // Start from Qt's own column widths, not from what an earlier run left in its settings.
    QSettings(QSettings::UserScope, QStringLiteral("QtProject")).remove(QStringLiteral("FileDialog"));
    FavoriteFolders favorites;
    std::unique_ptr<QFileDialog> shown;
    if (dialog == QLatin1String("openMusicFiles"))
        shown = std::make_unique<MusicFileDialog>(&favorites);
    else
        shown = std::make_unique<BatchFileDialog>(
            dialog == QLatin1String("SaveDialog") ? BatchFileDialog::Purpose::Save : BatchFileDialog::Purpose::Open);
    QCOMPARE(shown->objectName(), dialog);
    shown->setDirectory(dir.path());
    // The last filter shows all files, so all three entries are listed.
    shown->selectNameFilter(shown->nameFilters().last());
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));

    // The files in detail, each of their texts whole in its column, and every
    // column in view side by side.
    auto *tree = shown->findChild<QTreeView *>("treeView");
    QVERIFY(tree);
    QCOMPARE(shown->viewMode(), QFileDialog::Detail);
    QVERIFY(tree->isVisible());
    // Three entries shown in four columns: name, size, type and date modified.
    QTRY_COMPARE(tree->model()->rowCount(tree->rootIndex()), 3);
    QHeaderView *header = tree->header();
    QCOMPARE(header->count(), 4);
    // The width an entry asks for: the view's delegate size hint with the view's font and icon
    // size, 16x16 if the view sets none.
    const auto cellWidth = [](QAbstractItemView *view, const QModelIndex &index) {
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.font = view->font();
        option.fontMetrics = view->fontMetrics();
        option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
        return view->itemDelegateForIndex(index)->sizeHint(option, index).width();
    };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < header->count(); ++column) {
            const QModelIndex index = tree->model()->index(row, column, tree->rootIndex());
            QVERIFY2(cellWidth(tree, index) <= header->sectionSize(column),
                     qPrintable(QStringLiteral("%1: %2 of %3 pixels")
                                    .arg(index.data().toString())
                                    .arg(cellWidth(tree, index))
                                    .arg(header->sectionSize(column))));
        }
    }
    for (int column = 0; column < header->count(); ++column)
        QVERIFY(header->sectionSizeHint(column) <= header->sectionSize(column));
    // All columns fit side by side within the viewport, so no sideways scrolling is needed.
    QVERIFY2(header->length() <= tree->viewport()->width(),
             qPrintable(QStringLiteral("%1 of %2").arg(header->length()).arg(tree->viewport()->width())));

    // The places on the left show their names whole.
    auto *sidebar = shown->findChild<QListView *>("sidebar");
    QVERIFY(sidebar && sidebar->isVisible());
    for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
        const QModelIndex index = sidebar->model()->index(row, 0);
        QVERIFY2(cellWidth(sidebar, index) <= sidebar->viewport()->width(), qPrintable(index.data().toString()));
    }
    shown->reject();
}

void TestMainWindow::addFolderByDialog()
{
    // "Add Folder..." is in the File menu, the file toolbar and the lists'
    // pop-up; the folder's audio files join Holding keeping their tree.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("Music/sub"));
    touch(dir.filePath("Music/sub/a.wav"));
    touch(dir.filePath("Music/b.aif"));
    // The text file is passed over.
    touch(dir.filePath("Music/notes.txt"));

    Window w;
    QAction *addFolder = w.action("tbbtnFilesAddFolder");
    QCOMPARE(addFolder->text(), QStringLiteral("Add Folder..."));
    QVERIFY(w.form.findChild<QMenu *>("FileMenu")->actions().contains(addFolder));
    QVERIFY(w.form.findChild<QToolBar *>("tbFiles")->actions().contains(addFolder));
    QVERIFY(w.form.findChild<QMenu *>("pmnuFileList")->actions().contains(addFolder));

    // The folder is chosen through the same helper used for files.
    w.dialogs.enqueue(ScriptedDialogHost::chooseFile(dir.filePath("Music")));
    addFolder->trigger();
    QCOMPARE(w.dialogs.shown, QStringList({"AddFolderDialog"}));
    // b.aif comes first, then sub/a.wav; each keeps its folder relative to the chosen folder's
    // parent, starting "Music/".
    QCOMPARE(texts(w.form.Holding()), QStringList({dir.filePath("Music/b.aif"), dir.filePath("Music/sub/a.wav")}));
    QCOMPARE(w.form.Holding()->at(1)->TreeFolder(), QStringLiteral("Music/sub/"));
    QCOMPARE(w.form.Holding()->at(0)->TreeFolder(), QStringLiteral("Music/"));
}

void TestMainWindow::addFilesByDialog()
{
    QTemporaryDir dir;
    const QStringList files = {dir.filePath("zeta.wav"), dir.filePath("Alpha.wav"), dir.filePath("mid.aif")};
    for (const QString &path : files)
        touch(path);

    Window w;
    w.dialogs.enqueue(ScriptedDialogHost::chooseFiles(files));
    w.action("tbbtnFilesAdd")->trigger();
    QCOMPARE(w.dialogs.shown, QStringList({"openMusicFiles"}));
    // Sorted Alpha, mid, zeta, whatever the order chosen.
    QCOMPARE(texts(w.form.Holding()), QStringList({files.at(1), files.at(2), files.at(0)}));
    QCOMPARE(w.form.Holding()->at(0)->OutputFileName(), QStringLiteral("Alpha.mp3"));
    // The output folder is the input folder, with a trailing slash.
    QCOMPARE(w.form.Holding()->at(0)->OutputPathName, dir.path() + '/');

    // Cancelling adds nothing; the dialog opens again in the folder last used.
    const auto openedIn = [&w](QString *folder, const std::function<void(MusicFileDialog *)> &act = {}) {
        // Queues a handler that records the folder the add dialog opens in, lets act do more in
        // it, then cancels; the trigger right after opens that dialog.
        w.dialogs.enqueue([folder, act](QDialog *dialog) {
            auto *music = qobject_cast<MusicFileDialog *>(dialog);
            if (!music)
                return int(QDialog::Rejected);
            *folder = QDir::cleanPath(music->directory().absolutePath());
            if (act)
                act(music);
            return int(QDialog::Rejected);
        });
        w.action("tbbtnFilesAdd")->trigger();
    };
    QString folder;
    QVERIFY(QDir(dir.path()).mkdir("favourite"));
    const QString favourite = QDir::cleanPath(dir.filePath("favourite"));
    openedIn(&folder, [&](MusicFileDialog *dialog) {
        // A favourite added in the dialog is kept by the window for the next one.
        dialog->setDirectory(favourite);
        QTest::mouseClick(dialog->addFavoriteButton(), Qt::LeftButton);
    });
    // It opened in the temporary folder, the one the first add used.
    QCOMPARE(folder, QDir::cleanPath(dir.path()));
    // Cancelled: still three tracks.
    QCOMPARE(w.form.Holding()->count(), 3);
    // The folder last used comes before the newest favourite, which stands
    // in for it once it is gone.
    openedIn(&folder);
    QCOMPARE(folder, QDir::cleanPath(dir.path()));
    QVERIFY(QDir(dir.path()).mkdir("later"));
    const QString later = QDir::cleanPath(dir.filePath("later"));
    // Adding a file from "later" makes that folder the one last used.
    touch(later + "/take.wav");
    w.dialogs.enqueue(ScriptedDialogHost::chooseFile(later + "/take.wav"));
    w.action("tbbtnFilesAdd")->trigger();
    QCOMPARE(w.form.Holding()->count(), 4);
    openedIn(&folder);
    QCOMPARE(folder, later);
    // With "later" deleted, the next dialog opens in the newest favourite instead.
    QVERIFY(QDir(later).removeRecursively());
    openedIn(&folder);
    QCOMPARE(folder, favourite);
}

void TestMainWindow::guardShowsEscapedExceptions()
{
    auto *app = qobject_cast<MarliskApplication *>(qApp);
    QVERIFY(app);
    Window w;
    // The application's guard reports through this prompt; it is reset to null at the end so later
    // tests are not left pointing at this window's prompt.
    app->setPrompt(&w.prompt);
    QVERIFY(w.showAndActivate());

    // Anything that escapes an event handler is shown with its text and goes no further.
    QTimer::singleShot(0, &w.form, [] { throw std::runtime_error("Disk on fire \xc3\xa9"); });
    // Thrown from zero-time timers, so each escapes an event handler: a std::runtime_error's UTF-8
    // text is shown decoded, and anything else as a fixed message.
    QTimer::singleShot(0, &w.form, [] { throw 42; });
    QTRY_COMPARE(w.prompt.errors.size(), 2);
    QCOMPARE(w.prompt.errors.at(0), QStringLiteral("Disk on fire \u00e9"));
    QCOMPARE(w.prompt.errors.at(1), QStringLiteral("An unknown error occurred."));

    // The window's own handlers go through the same guard, from a key press as from a menu.
    QTemporaryDir dir;
    touch(dir.filePath("file"));
    // A batch path below a plain file cannot be written; Ctrl+S on the list saves to it, and the
    // error comes through the same guard.
    w.form.setBatchFileName(dir.filePath("file/sub.mkb"));
    QTest::keyClick(w.list("hlstbxFilesWaiting"), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(w.prompt.errors.size(), 3);
    QCOMPARE(w.prompt.errors.at(2), QStringLiteral("Unable to write to %1").arg(dir.filePath("file/sub.mkb")));

    // And the window stays usable.
    w.addHolding({"/m/a.wav"});
    // Ctrl+N still clears Holding, and the File menu still opens afterwards.
    QTest::keyClick(w.list("hlstbxFilesWaiting"), Qt::Key_N, Qt::ControlModifier);
    QVERIFY(w.form.Holding()->isEmpty());
    w.form.menuBar()->setActiveAction(w.find<QMenu>("FileMenu")->menuAction());
    QTRY_VERIFY(w.find<QMenu>("FileMenu")->isVisible());
    w.find<QMenu>("FileMenu")->hide();
    app->setPrompt(nullptr);
}

void TestMainWindow::leavingWithUnsavedHolding_data()
{
    QTest::addColumn<QString>("before"); // "empty", "unsaved", "saved", "renamed", "added", "opened"
    QTest::addColumn<QString>("answer"); // "", "yes", "no", "cancel"
    QTest::addColumn<QString>("saveAs"); // the name the save dialog gets; "-" cancels it, "!" is unwritable
    QTest::addColumn<bool>("byExit");    // File > Exit rather than the close box
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");

    // With Holding empty nothing is asked and the window closes.
    QTest::newRow("Holding empty") << "empty"
                                   << ""
                                   << "" << false << false << true;
    QTest::newRow("unsaved, No") << "unsaved"
                                 << "no"
                                 << "" << false << true << true;
    QTest::newRow("unsaved, Exit, No") << "unsaved"
                                       << "no"
                                       << "" << true << true << true;
    QTest::newRow("unsaved, Cancel") << "unsaved"
                                     << "cancel"
                                     << "" << false << true << false;
    QTest::newRow("unsaved, Exit, Cancel") << "unsaved"
                                           << "cancel"
                                           << "" << true << true << false;
    QTest::newRow("unsaved, Yes, saved as") << "unsaved"
                                            << "yes"
                                            << "kept.mkb" << false << true << true;
    QTest::newRow("unsaved, Yes, save dialog cancelled") << "unsaved"
                                                         << "yes"
                                                         << "-" << false << true << false;
    // Yes with an unwritable name: the error is shown and the window stays open.
    QTest::newRow("unsaved, Yes, file not writable") << "unsaved"
                                                     << "yes"
                                                     << "!" << false << true << false;
    QTest::newRow("saved, unchanged") << "saved"
                                      << ""
                                      << "" << false << false << true;
    // Opened from a file and unchanged: nothing to ask.
    QTest::newRow("opened, unchanged") << "opened"
                                       << ""
                                       << "" << true << false << true;
    // A renamed output counts as a change; Yes saves to the existing batch file without a dialog.
    QTest::newRow("saved, then renamed, Yes saves again") << "renamed"
                                                          << "yes"
                                                          << "" << false << true << true;
    QTest::newRow("saved, then a track added, No") << "added"
                                                   << "no"
                                                   << "" << false << true << true;
}

// Leaving (the close box or File > Exit) with tracks in Holding that no batch
// file keeps asks whether to save them first: Yes saves (and leaves only if
// the save went through), No leaves without saving, Cancel stays.
void TestMainWindow::leavingWithUnsavedHolding()
{
    QFETCH(QString, before);
    QFETCH(QString, answer);
    QFETCH(QString, saveAs);
    QFETCH(bool, byExit);
    QFETCH(bool, asked);
    QFETCH(bool, closed);

    QTemporaryDir dir;
    const QString batch = dir.filePath("held.mkb");
    Window w;
    if (before != QLatin1String("empty"))
        w.addHolding({"/m/a.wav", "/m/b.wav"});
    // "opened" writes the file directly, clears with New, then loads it, so the batch name comes
    // from opening.
    if (before == QLatin1String("opened")) {
        BatchFile::SaveBatchFile(batch, *w.form.Holding());
        w.action("FileNewItem")->trigger();
        w.form.LoadBatchFile(batch);
    } else if (before != QLatin1String("empty") && before != QLatin1String("unsaved")) {
        // Every other state except "empty" and "unsaved" saves through the form, which also sets
        // the batch name.
        w.form.SaveBatchFile(batch);
    }
    if (before == QLatin1String("renamed"))
        w.form.Holding()->at(0)->setOutputFileName(QStringLiteral("renamed.mp3"));
    else if (before == QLatin1String("added"))
        w.addHolding({"/m/c.wav"});
    // Holding's count, which leaving must not change.
    const int tracks = w.form.Holding()->count();

    if (answer == QLatin1String("yes"))
        w.prompt.answerYes();
    else if (answer == QLatin1String("no"))
        w.prompt.answerNo();
    else if (answer == QLatin1String("cancel"))
        w.prompt.answerCancel();
    // Below a file, where nothing can be written.
    touch(dir.filePath("plainfile"));
    // "!" gives a path below a plain file; "-" queues a refusal; a name queues choosing it; empty
    // queues nothing.
    const QString savedAs = saveAs == QLatin1String("!") ? dir.filePath("plainfile/x.mkb") : dir.filePath(saveAs);
    if (saveAs == QLatin1String("-"))
        w.dialogs.reject();
    else if (!saveAs.isEmpty())
        w.dialogs.enqueue(ScriptedDialogHost::chooseFile(savedAs));

    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    // File > Exit returns nothing, so for it only visibility is checked; close() returns whether
    // the window closed.
    if (byExit)
        w.action("FileExitItem")->trigger();
    else
        QCOMPARE(w.form.close(), closed);
    QCOMPARE(w.form.isVisible(), !closed);
    QCOMPARE(w.prompt.questions.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(w.prompt.captions, QStringList{"Confirm?"});
        QVERIFY2(w.prompt.questions.first().contains(QStringLiteral("Holding")),
                 qPrintable(w.prompt.questions.first()));
    }
    QCOMPARE(w.prompt.unexpectedQuestions, 0);
    // Every queued dialog answer was used, so the save dialog opened exactly where a row expected
    // it.
    QCOMPARE(w.dialogs.answersLeft(), 0);
    QCOMPARE(w.form.Holding()->count(), tracks);

    // What a Yes saved is in the batch file; a No or Cancel wrote nothing.
    if (answer == QLatin1String("yes") && closed)
        QVERIFY(BatchFile::HoldsTracks(w.form.BatchFileName(), *w.form.Holding()));
    if (answer == QLatin1String("no") || answer == QLatin1String("cancel"))
        QVERIFY(before == QLatin1String("unsaved") ? !QFile::exists(batch)
                                                   : !BatchFile::HoldsTracks(batch, *w.form.Holding()));
    if (saveAs == QLatin1String("!")) {
        QCOMPARE(w.prompt.errors.size(), 1);
        QVERIFY(w.prompt.errors.first().startsWith(QStringLiteral("Unable to write to")));
    } else {
        QVERIFY(w.prompt.errors.isEmpty());
    }
}

int main(int argc, char *argv[])
{
    // The application's own class rather than a plain QApplication, since
    // guardShowsEscapedExceptions casts qApp to it to set the prompt.
    MarliskApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
