// Finding audio files through the windows: the "Searching..." window with its
// counters and "Stop", the Locate Audio Files dialog with its searches, list
// and remembered options, and the main window's locate action.

#include "ScriptedDialogHost.h"
#include "ScriptedPrompt.h"
#include "TestFolders.h"
#include "app/TMainForm.h"
#include "dialogs/FolderTreeModel.h"
#include "dialogs/TfrmLocateFiles.h"
#include "dialogs/TfrmSearchInfo.h"
#include "scan/FolderLister.h"
#include "settings/FindFilesStore.h"
#include "settings/FormPlacement.h"
#include "settings/SettingsFile.h"
#include "tracks/TfileInfo.h"
#include "tracks/TrackList.h"
#include "tracks/TrackLists.h"
#include "widgets/WindowStorage.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeView>

#include <algorithm>
#include <memory>

using TestFolders::makeTree;
using TestFolders::relative;

namespace {

QStringList listTexts(const QListWidget *list)
{
    QStringList result;
    for (int row = 0; row < list->count(); ++row)
        result << list->item(row)->text();
    return result;
}

QList<bool> listChecks(const QListWidget *list)
{
    QList<bool> result;
    for (int row = 0; row < list->count(); ++row)
        result << (list->item(row)->checkState() == Qt::Checked);
    return result;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A folder that reads as slowly as a dead network share: listing it waits
// until the scan is stopped. While it waits it asks the window's thread to run
// `whileWaiting`, as a user would press "Stop" then.
class SlowFolderLister : public FolderLister
{
public:
    SlowFolderLister(QString slowFolder, TFindFiles *scan, QObject *windowThreadContext,
                     std::function<void()> whileWaiting)
        : m_slow(std::move(slowFolder)), m_scan(scan), m_context(windowThreadContext),
          m_whileWaiting(std::move(whileWaiting))
    {}

    bool list(const QString &folder, std::vector<FolderEntry> &entries) override
    {
        if (folder == m_slow) {
            QMetaObject::invokeMethod(m_context, m_whileWaiting, Qt::QueuedConnection);
            QDeadlineTimer deadline(30000);
            while (!m_scan->Stopped() && !deadline.hasExpired())
                QThread::yieldCurrentThread();
        }
        const bool ok = FileSystemLister::instance().list(folder, entries);
        // Sub-folders in name order, so the walk's order is known.
        std::sort(entries.begin(), entries.end(),
                  [](const FolderEntry &a, const FolderEntry &b) { return a.name < b.name; });
        return ok;
    }
    bool identify(const QString &folder, FolderId &id) override
    {
        return FileSystemLister::instance().identify(folder, id);
    }

private:
    QString m_slow;
    TFindFiles *m_scan;
    QObject *m_context;
    std::function<void()> m_whileWaiting;
};

// The dialogs' stores as the main window binds them, with failures to write
// going to a scripted prompt.
DialogStoreFactory storeFactory(Prompt *prompt)
{
    return windowStorageFactory([prompt](const QString &text) { prompt->showError(text); });
}

// The tree's current folder is in view: its line inside the tree's height,
// its name starting at the left of the visible part (a long name may run on
// past the right edge).
bool currentFolderInView(const QTreeView *tree)
{
    const QRect line = tree->visualRect(tree->currentIndex());
    const QRect visible = tree->viewport()->rect();
    return line.isValid() && line.top() >= visible.top() && line.bottom() <= visible.bottom() &&
           line.left() >= visible.left() && line.left() < visible.center().x();
}

SettingsValues findFilesValues()
{
    return FindFilesStore::formStorage(SettingsLocation::standard()).file().read(FindFilesStore::Section);
}

} // namespace

class TestLocateFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void searchInfoControls();
    void searchInfoCounters_data();
    void searchInfoCounters();
    void searchInfoStopAnswersAtOnce();
    void centredOverMainWindow_data();
    void centredOverMainWindow();

    void locateControls();
    void locateFirstOpening();
    void rememberedFolderInView();
    void folderTreeRowsStayPut();
    void resizedListGrows();
    void foundFilesKeepTheirNames();
    void folderTreeShowsFoldersOnly();
    void searchSameFolderTwice();
    void searchWithNoTypes();
    void searchByType_data();
    void searchByType();
    void searchWithNoFolder();
    void clearListThenAccept();
    void cancelAddsNothing();
    void optionsRememberedAfterCancel();
    void rememberedFolderGone();
    void searchWindowPlacementKept();

    void mainWindowAddsAcceptedFiles_data();
    void mainWindowAddsAcceptedFiles();
    void mainWindowCancelAddsNothing();

private:
    QTemporaryDir m_config;
    QTemporaryDir m_home;
};

void TestLocateFiles::initTestCase()
{
    // The stores live in a folder of this test's own.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // And a home folder of its own, where a first search starts.
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
}

void TestLocateFiles::init()
{
    // Every case starts from a first run: no remembered options or placements.
    QVERIFY(QDir(m_config.path() + "/marlisk").removeRecursively());
}

// ---------------------------------------------------------------- "Searching..."

void TestLocateFiles::searchInfoControls()
{
    TfrmSearchInfo window(nullptr);
    QCOMPARE(window.windowTitle(), QStringLiteral("Searching..."));
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(window.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(window.windowModality(), Qt::ApplicationModal);
    QCOMPARE(window.findChild<QLabel *>("lblCurrentDirectory")->text(), QStringLiteral("Directory:"));
    QCOMPARE(window.findChild<QLabel *>("lblDirsSearched")->text(), QStringLiteral("Directories Searched :"));
    QCOMPARE(window.findChild<QLabel *>("lblFilesFound")->text(), QStringLiteral("Files Found:"));
    QCOMPARE(window.stxtCurrentDir()->text(), QString());
    QCOMPARE(window.stxtDirsSearched()->text(), QStringLiteral("0"));
    QCOMPARE(window.stxtFilesFound()->text(), QStringLiteral("0"));
    QVERIFY(window.stxtDirsSearched()->alignment() & Qt::AlignRight);
    QCOMPARE(window.btnStop()->text(), QStringLiteral("Stop"));
    QCOMPARE(window.FindFiles().Filter(), QStringList{"*.*"});
    QVERIFY(window.findChild<QFrame *>("pnlCurrent")->isAncestorOf(window.stxtCurrentDir()));
    QVERIFY(window.findChild<QFrame *>("pnlInfo")->isAncestorOf(window.stxtFilesFound()));
    // Fixed size, at least the designed client area.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(window.width() >= 377 && window.height() >= 103);

    // Its own buttons and title bar never close it.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.close());
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(window.isVisible());
    window.btnStop()->click();
    QVERIFY(window.isVisible());
    QVERIFY(window.FindFiles().Stopped());
}

void TestLocateFiles::searchInfoCounters_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<bool>("recurse");
    QTest::addColumn<QString>("currentDir");
    QTest::addColumn<int>("dirsSearched");
    QTest::addColumn<QString>("filesFound");
    QTest::addColumn<int>("files");

    // One folder: the files-found figure is taken on entering it, so it stays "0".
    QTest::newRow("one folder") << QStringList{"S/a.wav", "S/b.wav", "S/c.aif"} << "S" << false << "S/" << 1 << "0"
                                << 3;
    // S, A, B, A1 (names in order below): the figure shows what was found
    // before A1 was entered, A1's own file not included.
    QTest::newRow("recursive") << QStringList{"S/s.wav", "S/A/a.wav", "S/A/A1/a1.wav", "S/B/b.aif", "S/B/b2.aif"} << "S"
                               << true << "S/A/A1/" << 4 << "4" << 5;
    QTest::newRow("empty start folder") << QStringList{"S/s.wav"} << "" << true << "" << 0 << "0" << 0;
    QTest::newRow("start folder ending in a separator")
        << QStringList{"S/s.wav"} << "S/" << false << "S/" << 1 << "0" << 1;
}

void TestLocateFiles::searchInfoCounters()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, directory);
    QFETCH(bool, recurse);
    QFETCH(QString, currentDir);
    QFETCH(int, dirsSearched);
    QFETCH(QString, filesFound);
    QFETCH(int, files);

    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), tree));
    TfrmSearchInfo window(nullptr);
    SlowFolderLister lister(QString(), &window.FindFiles(), &window, [] {}); // name order, nothing slow
    window.FindFiles().setLister(&lister);
    window.show();
    window.FindFiles().setDirectory(directory.isEmpty() ? QString() : dir.path() + '/' + directory);
    window.FindFiles().setRecurse(recurse);
    window.FindFiles().Filter() = QStringList{"*.WAV", "*.AIF"};
    window.Execute();

    QCOMPARE(window.stxtCurrentDir()->text(), currentDir.isEmpty() ? QString() : dir.path() + '/' + currentDir);
    QCOMPARE(window.DirsSearchedCount(), dirsSearched);
    QCOMPARE(window.stxtDirsSearched()->text(), QString::number(dirsSearched));
    QCOMPARE(window.stxtFilesFound()->text(), filesFound);
    QCOMPARE(window.FindFiles().FoundCount(), files);
}

void TestLocateFiles::searchInfoStopAnswersAtOnce()
{
    // While the scan's thread is stuck in a slow folder, the window shows that
    // folder, no other window takes input, and a click on "Stop" ends the scan
    // after that folder.
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/s.wav", "S/A/a.wav", "S/B/b.wav", "S/A/A1/"}));
    QWidget mainForm;
    mainForm.resize(400, 300);
    mainForm.show();
    TfrmSearchInfo window(&mainForm);

    QString shownWhileWaiting;
    bool otherWindowBlocked = false;
    bool clicked = false;
    QPushButton other(QStringLiteral("Other"), &mainForm);
    other.show();
    int otherClicks = 0;
    connect(&other, &QPushButton::clicked, this, [&] { ++otherClicks; });
    SlowFolderLister lister(dir.path() + "/S/A/", &window.FindFiles(), &window, [&] {
        // The window shows the folder the scan is stuck in (within a moment).
        QTRY_COMPARE_WITH_TIMEOUT(window.stxtCurrentDir()->text(), dir.path() + "/S/A/", 30000);
        shownWhileWaiting = window.stxtCurrentDir()->text();
        otherWindowBlocked = QApplication::activeModalWidget() == &window;
        // Clicks as the window system delivers them, so modality applies.
        QTest::mouseClick(mainForm.windowHandle(), Qt::LeftButton, {}, other.geometry().center());
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          window.btnStop()->mapTo(&window, window.btnStop()->rect().center()));
        clicked = true;
    });
    window.FindFiles().setLister(&lister);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.FindFiles().setDirectory(dir.path() + "/S");
    window.FindFiles().setRecurse(true);
    window.FindFiles().Filter() = QStringList{"*.WAV"};
    window.Execute();

    QVERIFY(clicked);
    QCOMPARE(shownWhileWaiting, dir.path() + "/S/A/");
    QVERIFY(otherWindowBlocked);
    QCOMPARE(otherClicks, 0);
    QVERIFY(window.FindFiles().Stopped());
    // S and A were entered; B and A1 never were. The check before each file
    // keeps A's file out.
    QCOMPARE(window.DirsSearchedCount(), 2);
    QCOMPARE(relative(dir.path(), window.FindFiles().Files()), QStringList{"S/s.wav"});
    QCOMPARE(window.stxtFilesFound()->text(), QStringLiteral("1"));
}

void TestLocateFiles::centredOverMainWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QRect>("mainGeometry");
    QTest::newRow("Searching...") << QStringLiteral("search info") << QRect(101, 53, 641, 377);
    QTest::newRow("Locate Audio Files") << QStringLiteral("locate") << QRect(33, 71, 803, 599);
}

void TestLocateFiles::centredOverMainWindow()
{
    QFETCH(QString, window);
    QFETCH(QRect, mainGeometry);
    QWidget mainForm;
    mainForm.setGeometry(mainGeometry);
    mainForm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainForm));
    std::unique_ptr<QWidget> shown;
    if (window == QLatin1String("locate"))
        shown = std::make_unique<TfrmLocateFiles>(&mainForm);
    else
        shown = std::make_unique<TfrmSearchInfo>(&mainForm);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    const QRect outer = mainForm.frameGeometry();
    const QRect own = shown->frameGeometry();
    QCOMPARE(own.left(), outer.left() + outer.width() / 2 - own.width() / 2);
    QCOMPARE(own.top(), outer.top() + outer.height() / 2 - own.height() / 2);
}

// ---------------------------------------------------------------- Locate Audio Files

void TestLocateFiles::locateControls()
{
    TfrmLocateFiles dialog(nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Locate Audio Files"));
    QVERIFY(dialog.isModal());
    QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    // It opens at its smallest size, which the user may enlarge.
    QCOMPARE(dialog.size(), dialog.minimumSize());
    QVERIFY(dialog.minimumSize().width() < dialog.maximumSize().width());
    QVERIFY(dialog.minimumSize().height() < dialog.maximumSize().height());
    QVERIFY(dialog.width() >= 458 && dialog.height() >= 244);

    const QList<std::pair<const char *, const char *>> captions{
        {"grpbxFilesTypeSearch", "Files Types"},
        {"grbxOptions", "Options"},
        {"grpbxSearchInfo", "Search Information"},
    };
    for (const auto &[name, caption] : captions)
        QCOMPARE(dialog.findChild<QGroupBox *>(name)->title(), QString::fromLatin1(caption));
    QCOMPARE(dialog.chbxSearchWAV()->text(), QStringLiteral("WAV Files"));
    QCOMPARE(dialog.chbxSearchAIFF()->text(), QStringLiteral("AIFF Files"));
    QCOMPARE(dialog.chbxSearchFLAC()->text(), QStringLiteral("FLAC Files"));
    QCOMPARE(dialog.chbxSearchOgg()->text(), QStringLiteral("Ogg/Opus Files"));
    QCOMPARE(dialog.chbxRecursiveSearch()->text(), QStringLiteral("Recursive"));
    QCOMPARE(dialog.findChild<QLabel *>("lblFilesFound")->text(), QStringLiteral("Files Found:"));
    QCOMPARE(dialog.findChild<QLabel *>("lblDirectories")->text(), QStringLiteral("Directories Searched:"));
    QVERIFY(dialog.stxtFilesFound()->alignment() & Qt::AlignRight);
    QCOMPARE(dialog.btnStartSearch()->text(), QStringLiteral("Start Search"));
    QCOMPARE(dialog.btnAcceptSelectedFiles()->text(), QStringLiteral("Accept Selected Files"));
    QCOMPARE(dialog.btnClearList()->text(), QStringLiteral("Clear List"));
    QCOMPARE(dialog.btnCancel()->text(), QStringLiteral("Cancel"));
    for (QWidget *type : {dialog.chbxSearchAIFF(), dialog.chbxSearchFLAC(), dialog.chbxSearchOgg()})
        QVERIFY(dialog.findChild<QGroupBox *>("grpbxFilesTypeSearch")->isAncestorOf(type));
    QVERIFY(dialog.findChild<QGroupBox *>("grbxOptions")->isAncestorOf(dialog.chbxRecursiveSearch()));
    QVERIFY(dialog.findChild<QGroupBox *>("grpbxSearchInfo")->isAncestorOf(dialog.stxtDirsSearched()));
    QCOMPARE(dialog.systvSearchDirs()->width(), 201);
    QCOMPARE(dialog.chlstbxFoundFiles()->width(), 245);
    QCOMPARE(dialog.systvSearchDirs()->height(), 153);
    QCOMPARE(dialog.chlstbxFoundFiles()->height(), 153);

    // Placement: groups along the top, tree left of the list, "Start Search"
    // under the tree, the other three buttons under the list in this order.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto pos = [&](QWidget *w) { return w->mapTo(&dialog, QPoint(0, 0)); };
    QVERIFY(pos(dialog.systvSearchDirs()).x() < pos(dialog.chlstbxFoundFiles()).x());
    QVERIFY(pos(dialog.chbxSearchWAV()).y() < pos(dialog.systvSearchDirs()).y());
    QVERIFY(pos(dialog.btnStartSearch()).y() > pos(dialog.systvSearchDirs()).y());
    QVERIFY(pos(dialog.btnStartSearch()).x() < pos(dialog.chlstbxFoundFiles()).x());
    QVERIFY(pos(dialog.btnAcceptSelectedFiles()).x() >= pos(dialog.chlstbxFoundFiles()).x());
    QVERIFY(pos(dialog.btnAcceptSelectedFiles()).x() < pos(dialog.btnClearList()).x());
    QVERIFY(pos(dialog.btnClearList()).x() < pos(dialog.btnCancel()).x());

    // Tab order follows the same reading order.
    QList<QWidget *> order;
    QWidget *w = dialog.chbxSearchWAV();
    for (int i = 0; i < 11; ++i, w = w->nextInFocusChain()) {
        while (w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
        order << w;
    }
    QCOMPARE(order, (QList<QWidget *>{dialog.chbxSearchWAV(), dialog.chbxSearchAIFF(), dialog.chbxSearchFLAC(),
                                      dialog.chbxSearchOgg(), dialog.chbxRecursiveSearch(), dialog.systvSearchDirs(),
                                      dialog.chlstbxFoundFiles(), dialog.btnStartSearch(),
                                      dialog.btnAcceptSelectedFiles(), dialog.btnClearList(), dialog.btnCancel()}));
}

void TestLocateFiles::locateFirstOpening()
{
    QVERIFY(makeTree(m_home.path(), {"home.wav"}));
    TfrmLocateFiles dialog(nullptr);
    dialog.show();
    QVERIFY(dialog.chbxSearchWAV()->isChecked());
    QVERIFY(!dialog.chbxSearchAIFF()->isChecked());
    QVERIFY(!dialog.chbxSearchFLAC()->isChecked());
    QVERIFY(!dialog.chbxSearchOgg()->isChecked());
    QVERIFY(!dialog.chbxRecursiveSearch()->isChecked());
    // The home folder is selected, in view.
    QCOMPARE(dialog.searchDirectory(), QDir::homePath());
    QTreeView *tree = dialog.systvSearchDirs();
    QTRY_VERIFY_WITH_TIMEOUT(currentFolderInView(tree), 30000);
    QCOMPARE(dialog.chlstbxFoundFiles()->count(), 0);
    QCOMPARE(dialog.stxtFilesFound()->text(), QStringLiteral("0"));
    QCOMPARE(dialog.stxtDirsSearched()->text(), QStringLiteral("0"));
    QVERIFY(dialog.AcceptedFiles().isEmpty());
    // Start Search at once finds what is there.
    dialog.btnStartSearch()->click();
    QCOMPARE(listTexts(dialog.chlstbxFoundFiles()), QStringList{m_home.filePath("home.wav")});
}

// A remembered folder deep in the tree, below many others, is selected and
// in view as soon as the dialog shows: the folders on its way are read as
// it opens, nothing arrives later to move it.
void TestLocateFiles::rememberedFolderInView()
{
    QTemporaryDir dir;
    QStringList folders;
    for (int i = 0; i < 40; ++i)
        folders << QStringLiteral("F%1/").arg(i, 2, 10, QLatin1Char('0'));
    folders << "F39/deep/S/";
    QVERIFY(makeTree(dir.path(), folders));
    const QString deep = dir.path() + "/F39/deep/S";
    ScriptedPrompt prompt;
    {
        TfrmLocateFiles dialog(nullptr, storeFactory(&prompt));
        dialog.show();
        QVERIFY(dialog.setSearchDirectory(deep));
        dialog.btnCancel()->click();
    }
    TfrmLocateFiles dialog(nullptr, storeFactory(&prompt));
    dialog.show();
    QCOMPARE(dialog.searchDirectory(), deep);
    QTreeView *tree = dialog.systvSearchDirs();
    QVERIFY(currentFolderInView(tree));
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(currentFolderInView(tree));
    QVERIFY(prompt.errors.isEmpty());
}

// The tree lists a folder when it is opened, whole and in name order, and
// its rows never move after: nothing is read behind the user's back.
void TestLocateFiles::folderTreeRowsStayPut()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/c/x/", "S/b/", "S/A/", "S/.hidden/", "S/take.wav", "T/U/"}));
    TfrmLocateFiles dialog(nullptr);
    QVERIFY(dialog.setSearchDirectory(dir.path() + "/S"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *model = qobject_cast<FolderTreeModel *>(dialog.systvSearchDirs()->model());
    QVERIFY(model);
    // On the way to S: its parent is listed; beside it, T is not yet.
    QVERIFY(model->isListed(model->index(dir.path())));
    const QModelIndex t = model->index(0, 0, model->index(dir.path())).sibling(1, 0);
    QCOMPARE(model->filePath(t), dir.path() + "/T");
    QVERIFY(!model->isListed(t));
    QVERIFY(model->hasChildren(t));

    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy moved(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    const QRect before = dialog.systvSearchDirs()->visualRect(dialog.systvSearchDirs()->currentIndex());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(inserted.count() + moved.count() + removed.count(), 0);
    QCOMPARE(dialog.systvSearchDirs()->visualRect(dialog.systvSearchDirs()->currentIndex()), before);

    // Opening a folder lists it at once: hidden ones too, letter case ignored.
    const QModelIndex s = model->index(dir.path() + "/S");
    dialog.systvSearchDirs()->expand(s);
    QStringList names;
    for (int row = 0; row < model->rowCount(s); ++row)
        names << model->index(row, 0, s).data().toString();
    QCOMPARE(names, QStringList({".hidden", "A", "b", "c"}));
    QCOMPARE(inserted.count(), 1);
    // A folder with none below it shows no opener once it is listed.
    const QModelIndex b = model->index(dir.path() + "/S/b");
    QVERIFY(model->hasChildren(b));
    dialog.systvSearchDirs()->expand(b);
    QVERIFY(model->isListed(b));
    QVERIFY(!model->hasChildren(b));
}

// The dialog can be made larger: the list grows both ways, the tree in height.
void TestLocateFiles::resizedListGrows()
{
    TfrmLocateFiles dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QSize list = dialog.chlstbxFoundFiles()->size();
    const QSize tree = dialog.systvSearchDirs()->size();
    dialog.resize(dialog.size() + QSize(300, 200));
    QTRY_COMPARE(dialog.chlstbxFoundFiles()->size(), list + QSize(300, 200));
    QCOMPARE(dialog.systvSearchDirs()->size(), tree + QSize(0, 200));
    // The buttons stay below the list.
    QVERIFY(dialog.btnCancel()->mapTo(&dialog, QPoint()).y() >
            dialog.chlstbxFoundFiles()->mapTo(&dialog, QPoint(0, dialog.chlstbxFoundFiles()->height())).y());
}

// Found files too long for the list lose their middle: the file name and its
// extension stay readable, the whole path is the tooltip.
void TestLocateFiles::foundFilesKeepTheirNames()
{
    QTemporaryDir dir;
    const QString folder = "S/" + QString(60, QLatin1Char('f')) + "/" + QString(60, QLatin1Char('g'));
    QVERIFY(makeTree(dir.path(), {folder + "/take-one.wav"}));
    TfrmLocateFiles dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.setSearchDirectory(dir.path() + "/" + folder));
    dialog.btnStartSearch()->click();
    QListWidget *list = dialog.chlstbxFoundFiles();
    QCOMPARE(list->count(), 1);
    const QString path = list->item(0)->text();
    QCOMPARE(list->item(0)->toolTip(), path);
    QCOMPARE(list->textElideMode(), Qt::ElideMiddle);
    // The list reaches the dialog's right-hand margin: no empty strip beside it.
    const int listRight = list->mapTo(&dialog, QPoint(list->width(), 0)).x();
    QVERIFY2(dialog.width() - listRight <= dialog.layout()->contentsMargins().right(),
             qPrintable(QStringLiteral("%1 of %2").arg(listRight).arg(dialog.width())));
}

void TestLocateFiles::folderTreeShowsFoldersOnly()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/.hidden/", "S/A/", "S/take.wav", "S/.h.wav"}));
    TfrmLocateFiles dialog(nullptr);
    QVERIFY(dialog.setSearchDirectory(dir.path() + "/S"));
    QCOMPARE(dialog.searchDirectory(), dir.path() + "/S");

    auto *model = qobject_cast<FolderTreeModel *>(dialog.systvSearchDirs()->model());
    QVERIFY(model);
    const QModelIndex folder = model->index(dir.path() + "/S");
    dialog.systvSearchDirs()->expand(folder);
    QCOMPARE(model->rowCount(folder), 2);
    QStringList names;
    for (int row = 0; row < model->rowCount(folder); ++row)
        names << model->index(row, 0, folder).data().toString();
    QCOMPARE(sorted(names), QStringList({".hidden", "A"}));

    // The root is shown expanded; a path that is not a folder selects nothing new.
    QVERIFY(dialog.systvSearchDirs()->isExpanded(model->index(QDir::rootPath())));
    QVERIFY(!dialog.setSearchDirectory(dir.path() + "/S/take.wav"));
    QVERIFY(!dialog.setSearchDirectory(dir.path() + "/gone"));
    QCOMPARE(dialog.searchDirectory(), dir.path() + "/S");
}

void TestLocateFiles::searchSameFolderTwice()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/a.wav", "S/b.WAV", "S/c.wav", "S/d.aif", "S/A/e.wav"}));
    TfrmLocateFiles dialog(nullptr);
    dialog.show();
    QVERIFY(dialog.setSearchDirectory(dir.path() + "/S"));

    dialog.btnStartSearch()->click();
    QCOMPARE(dialog.stxtFilesFound()->text(), QStringLiteral("3"));
    QCOMPARE(dialog.stxtDirsSearched()->text(), QStringLiteral("1"));
    const QStringList first = listTexts(dialog.chlstbxFoundFiles());
    QCOMPARE(sorted(relative(dir.path(), first)), QStringList({"S/a.wav", "S/b.WAV", "S/c.wav"}));
    QCOMPARE(listChecks(dialog.chlstbxFoundFiles()), QList<bool>({true, true, true}));

    // The user unchecks one; the second search (with AIFF now) appends and checks everything again.
    dialog.chlstbxFoundFiles()->item(1)->setCheckState(Qt::Unchecked);
    dialog.chbxSearchAIFF()->setChecked(true);
    dialog.btnStartSearch()->click();
    QCOMPARE(dialog.stxtFilesFound()->text(), QStringLiteral("4"));
    QCOMPARE(dialog.stxtDirsSearched()->text(), QStringLiteral("1"));
    const QStringList both = listTexts(dialog.chlstbxFoundFiles());
    QCOMPARE(both.size(), 7);
    QCOMPARE(both.mid(0, 3), first);
    QCOMPARE(both.mid(3, 3), first); // WAVs first, in the same listing order
    QCOMPARE(relative(dir.path(), both.mid(6)), QStringList{"S/d.aif"});
    QCOMPARE(listChecks(dialog.chlstbxFoundFiles()), QList<bool>(7, true));

    // Accepting hands every checked path back, repeats included, in list order.
    dialog.chlstbxFoundFiles()->item(6)->setCheckState(Qt::Unchecked);
    dialog.btnAcceptSelectedFiles()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.AcceptedFiles(), both.mid(0, 6));
}

void TestLocateFiles::searchWithNoTypes()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/a.wav", "S/A/b.wav", "S/A/A1/", "S/B/"}));
    TfrmLocateFiles dialog(nullptr);
    dialog.show();
    QVERIFY(dialog.setSearchDirectory(dir.path() + "/S"));
    dialog.chbxSearchWAV()->setChecked(false);
    dialog.chbxRecursiveSearch()->setChecked(true);
    dialog.btnStartSearch()->click();
    QCOMPARE(dialog.stxtDirsSearched()->text(), QStringLiteral("4"));
    QCOMPARE(dialog.stxtFilesFound()->text(), QStringLiteral("0"));
    QCOMPARE(dialog.chlstbxFoundFiles()->count(), 0);
}

void TestLocateFiles::searchWithNoFolder()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/a.wav", "S/b.wav"}));
    TfrmLocateFiles dialog(nullptr);
    dialog.show();
    QVERIFY(dialog.setSearchDirectory(dir.path() + "/S"));
    dialog.btnStartSearch()->click();
    dialog.chlstbxFoundFiles()->item(0)->setCheckState(Qt::Unchecked);

    dialog.systvSearchDirs()->clearSelection();
    QCOMPARE(dialog.searchDirectory(), QString());
    dialog.btnStartSearch()->click();
    QCOMPARE(dialog.stxtFilesFound()->text(), QStringLiteral("0"));
    QCOMPARE(dialog.stxtDirsSearched()->text(), QStringLiteral("0"));
    QCOMPARE(dialog.chlstbxFoundFiles()->count(), 2);
    QCOMPARE(listChecks(dialog.chlstbxFoundFiles()), QList<bool>({true, true}));
}

void TestLocateFiles::searchByType_data()
{
    QTest::addColumn<QString>("type"); // the one type box checked
    QTest::addColumn<QStringList>("found");
    QTest::newRow("WAV") << "chbxSearchWAV" << QStringList({"a.wav"});
    QTest::newRow("AIFF") << "chbxSearchAIFF" << QStringList({"b.aif"});
    QTest::newRow("FLAC, letter case ignored") << "chbxSearchFLAC" << QStringList({"c.flac", "d.FLAC"});
    QTest::newRow("Ogg and Opus") << "chbxSearchOgg" << QStringList({"e.ogg", "f.oga", "g.Opus"});
}

void TestLocateFiles::searchByType()
{
    QFETCH(QString, type);
    QFETCH(QStringList, found);
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/a.wav", "S/b.aif", "S/c.flac", "S/d.FLAC", "S/e.ogg", "S/f.oga", "S/g.Opus",
                                  "S/h.mp3", "S/i.txt"}));
    TfrmLocateFiles dialog(nullptr);
    dialog.show();
    QVERIFY(dialog.setSearchDirectory(dir.path() + "/S"));
    for (QCheckBox *box : dialog.findChildren<QCheckBox *>()) {
        if (box->objectName().startsWith(QLatin1String("chbxSearch")))
            box->setChecked(box->objectName() == type);
    }
    dialog.btnStartSearch()->click();
    QStringList names;
    for (const QString &path : listTexts(dialog.chlstbxFoundFiles()))
        names << QFileInfo(path).fileName();
    QCOMPARE(sorted(names), found);
}

void TestLocateFiles::clearListThenAccept()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/a.wav"}));
    TfrmLocateFiles dialog(nullptr);
    dialog.show();
    QVERIFY(dialog.setSearchDirectory(dir.path() + "/S"));
    dialog.btnStartSearch()->click();
    QCOMPARE(dialog.chlstbxFoundFiles()->count(), 1);
    dialog.btnClearList()->click();
    QCOMPARE(dialog.chlstbxFoundFiles()->count(), 0);
    QCOMPARE(dialog.stxtFilesFound()->text(), QStringLiteral("0"));
    QCOMPARE(dialog.stxtDirsSearched()->text(), QStringLiteral("0"));
    dialog.btnAcceptSelectedFiles()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.AcceptedFiles().isEmpty());
}

void TestLocateFiles::cancelAddsNothing()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/a.wav"}));
    TfrmLocateFiles dialog(nullptr);
    dialog.show();
    QVERIFY(dialog.setSearchDirectory(dir.path() + "/S"));
    dialog.btnStartSearch()->click();
    dialog.btnCancel()->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.AcceptedFiles().isEmpty());

    // Escape counts as Cancel too.
    TfrmLocateFiles again(nullptr);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QTest::keyClick(&again, Qt::Key_Escape);
    QVERIFY(!again.isVisible());
    QCOMPARE(again.result(), int(QDialog::Rejected));
}

void TestLocateFiles::optionsRememberedAfterCancel()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/a.aif", "S/A/b.aif"}));
    ScriptedPrompt prompt;
    {
        TfrmLocateFiles dialog(nullptr, storeFactory(&prompt));
        dialog.show();
        dialog.chbxSearchWAV()->setChecked(false);
        dialog.chbxSearchAIFF()->setChecked(true);
        dialog.chbxSearchFLAC()->setChecked(true);
        dialog.chbxSearchOgg()->setChecked(true);
        dialog.chbxRecursiveSearch()->setChecked(true);
        // A size of the user's own is kept with the options.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.resize(dialog.size() + QSize(160, 90));
        QTRY_COMPARE(dialog.size(), dialog.minimumSize() + QSize(160, 90));
        QVERIFY(dialog.setSearchDirectory(dir.path() + "/S"));
        dialog.btnStartSearch()->click();
        QCOMPARE(dialog.stxtFilesFound()->text(), QStringLiteral("2"));
        dialog.btnCancel()->click();
        QVERIFY(dialog.AcceptedFiles().isEmpty());
    }
    // "\Software\Marlisk" -> "FindFiles", value names with an underscore for the dot.
    QVERIFY(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + "/marlisk/registry/Software/Marlisk.ini"));
    const SettingsValues values = findFilesValues();
    QCOMPARE(values.value("FormVersion"), QStringLiteral("0"));
    QCOMPARE(values.value("Visible"), QStringLiteral("0"));
    QVERIFY(values.contains("NormPos"));
    QCOMPARE(values.value("chbxRecursiveSearch_Checked"), QStringLiteral("True"));
    QCOMPARE(values.value("chbxSearchAIFF_Checked"), QStringLiteral("True"));
    QCOMPARE(values.value("chbxSearchWAV_Checked"), QStringLiteral("False"));
    QCOMPARE(values.value("chbxSearchFLAC_Checked"), QStringLiteral("True"));
    QCOMPARE(values.value("chbxSearchOgg_Checked"), QStringLiteral("True"));
    QCOMPARE(values.value("systvSearchDirs_Directory"), dir.path() + "/S");

    // The next opening starts with them, and with an empty list.
    TfrmLocateFiles again(nullptr, storeFactory(&prompt));
    again.show();
    QVERIFY(!again.chbxSearchWAV()->isChecked());
    QVERIFY(again.chbxSearchAIFF()->isChecked());
    QVERIFY(again.chbxSearchFLAC()->isChecked());
    QVERIFY(again.chbxSearchOgg()->isChecked());
    QVERIFY(again.chbxRecursiveSearch()->isChecked());
    QCOMPARE(again.size(), again.minimumSize() + QSize(160, 90));
    QCOMPARE(again.searchDirectory(), dir.path() + "/S");
    QCOMPARE(again.chlstbxFoundFiles()->count(), 0);
    QCOMPARE(again.stxtFilesFound()->text(), QStringLiteral("0"));
    QCOMPARE(prompt.errors.size(), 0);
}

void TestLocateFiles::rememberedFolderGone()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/", "T/"}));
    ScriptedPrompt prompt;
    {
        TfrmLocateFiles dialog(nullptr, storeFactory(&prompt));
        dialog.show();
        QVERIFY(dialog.setSearchDirectory(dir.path() + "/S"));
        dialog.chbxRecursiveSearch()->setChecked(true);
        QTest::keyClick(&dialog, Qt::Key_Escape); // closing any other way counts as Cancel
    }
    QCOMPARE(findFilesValues().value("systvSearchDirs_Directory"), dir.path() + "/S");
    QVERIFY(QDir(dir.path() + "/S").removeRecursively());

    TfrmLocateFiles dialog(nullptr, storeFactory(&prompt));
    dialog.show();
    // The home folder stands in for it.
    QCOMPARE(dialog.searchDirectory(), QDir::homePath());
    QVERIFY(dialog.chbxRecursiveSearch()->isChecked());
}

void TestLocateFiles::searchWindowPlacementKept()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/a.wav"}));
    ScriptedPrompt prompt;
    QWidget mainForm;
    mainForm.setGeometry(40, 30, 700, 500);
    mainForm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainForm));

    TfrmLocateFiles dialog(&mainForm, storeFactory(&prompt));
    dialog.show();
    QVERIFY(dialog.setSearchDirectory(dir.path() + "/S"));
    dialog.btnStartSearch()->click();
    const SettingsValues first = SettingsLocation::standard().profileFile().read(ProfileSections::TfrmSearchInfo);
    QCOMPARE(first.value("FormVersion"), QStringLiteral("0"));
    QCOMPARE(first.value("ShowCmd"), QStringLiteral("1"));
    QCOMPARE(first.value("Visible"), QStringLiteral("1")); // destroyed without having closed
    const QStringList normPos = first.value("NormPos").split(',');
    QCOMPARE(normPos.size(), 4);

    // The main window moves: the next "Searching..." window is restored where
    // the last one was and then centred over the main window's new place.
    mainForm.move(300, 200);
    QTRY_COMPARE(mainForm.pos(), QPoint(300, 200));
    std::unique_ptr<TfrmSearchInfo> window(
        new TfrmSearchInfo(&mainForm, storeFactory(&prompt), SettingsLocation::standard()));
    window->show();
    const QRect outer = mainForm.frameGeometry();
    const QRect own = window->frameGeometry();
    QCOMPARE(own.left(), outer.left() + outer.width() / 2 - own.width() / 2);
    QCOMPARE(own.top(), outer.top() + outer.height() / 2 - own.height() / 2);
    window.reset();
    const QStringList second =
        SettingsLocation::standard().profileFile().read(ProfileSections::TfrmSearchInfo).value("NormPos").split(',');
    QCOMPARE(second.at(0).toInt(), own.left());
    QCOMPARE(second.at(1).toInt(), own.top());
    QVERIFY(second != normPos);
    QCOMPARE(prompt.errors.size(), 0);
}

// ---------------------------------------------------------------- main window

void TestLocateFiles::mainWindowAddsAcceptedFiles_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("toolbar button") << "tbbtnFilesSearch";
    QTest::newRow("pop-up Add Files") << "pmnuFileListAdd";
}

void TestLocateFiles::mainWindowAddsAcceptedFiles()
{
    QFETCH(QString, action);
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/b.wav", "S/a.wav"}));
    ScriptedPrompt prompt;
    ScriptedDialogHost dialogs;
    TMainForm form(&prompt, &dialogs);
    form.lists()->AddToHolding(MakeTrackFromFile(dir.path() + "/S/a.wav"));

    QRect centredOver;
    dialogs.enqueue([&](QDialog *d) {
        auto *dialog = qobject_cast<TfrmLocateFiles *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->show();
        dialog->setSearchDirectory(dir.path() + "/S");
        dialog->btnStartSearch()->click();
        dialog->btnStartSearch()->click();
        dialog->btnAcceptSelectedFiles()->click();
        return dialog->result();
    });
    form.findChild<QAction *>(action)->trigger();

    QCOMPARE(dialogs.classes, QStringList{"TfrmLocateFiles"});
    QCOMPARE(dialogs.unexpectedDialogs, 0);
    // No path is checked against the list: a.wav was there already and comes twice more.
    const QStringList expected{dir.path() + "/S/a.wav", dir.path() + "/S/a.wav", dir.path() + "/S/a.wav",
                               dir.path() + "/S/b.wav", dir.path() + "/S/b.wav"};
    QStringList holding;
    for (int i = 0; i < form.Holding()->count(); ++i)
        holding << form.Holding()->text(i);
    QCOMPARE(holding, expected);
    QCOMPARE(form.Holding()->at(4)->OutputFileName(), QStringLiteral("b.mp3"));
}

void TestLocateFiles::mainWindowCancelAddsNothing()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.path(), {"S/a.wav"}));
    ScriptedPrompt prompt;
    ScriptedDialogHost dialogs;
    TMainForm form(&prompt, &dialogs);
    dialogs.enqueue([&](QDialog *d) {
        auto *dialog = qobject_cast<TfrmLocateFiles *>(d);
        dialog->show();
        dialog->setSearchDirectory(dir.path() + "/S");
        dialog->btnStartSearch()->click();
        dialog->btnCancel()->click();
        return dialog->result();
    });
    form.findChild<QAction *>("tbbtnFilesSearch")->trigger();
    QCOMPARE(dialogs.classes, QStringList{"TfrmLocateFiles"});
    QCOMPARE(form.Holding()->count(), 0);
    // The options are kept for the next opening, and the "Searching..." window's placement.
    QCOMPARE(findFilesValues().value("systvSearchDirs_Directory"), dir.path() + "/S");
    QCOMPARE(SettingsLocation::standard().profileFile().read(ProfileSections::TfrmSearchInfo).value("Visible"),
             QStringLiteral("1"));
    QCOMPARE(prompt.errors, QStringList());
}

QTEST_MAIN(TestLocateFiles)
#include "tst_locatefiles.moc"
