// The stores below the windows: settings files and their failures, the
// placement values of a window and the profile file that keeps them.

#include "settings/FavoriteFolders.h"
#include "settings/FindFilesStore.h"
#include "settings/FormPlacement.h"
#include "settings/FormStorage.h"
#include "settings/MainSettings.h"
#include "settings/QuickInfoSetting.h"
#include "settings/RecentFiles.h"
#include "settings/RecentFilesStore.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLocation.h"
#include "settings/WindowPlacement.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>
#include <sys/stat.h>

namespace {

// A window that records what the stores do to it.
class FakeWindow : public PlacedWindow
{
public:
    WindowPlacement current;
    int ppi = 96;
    QSize screen{1280, 1024};
    bool resizable = false;

    QList<ShowState> restoredStates;
    QList<WindowPlacement> restoredPositions;

    WindowPlacement placement() const override { return current; }
    int pixelsPerInch() const override { return ppi; }
    QSize screenSize() const override { return screen; }
    bool isResizable() const override { return resizable; }
    void restoreShowState(ShowState state) override { restoredStates << state; }
    void restorePosition(const WindowPlacement &placement) override { restoredPositions << placement; }
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The texts of one section as QSettings reads the file.
QMap<QString, QString> sectionOf(const QString &path, const QString &section)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(section);
    QMap<QString, QString> values;
    for (const QString &key : settings.childKeys())
        values.insert(key, settings.value(key).toString());
    return values;
}

QString writeError(const SettingsFile &file)
{
    SettingsChanges changes;
    changes.setValue(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1"));
    try {
        file.write(changes);
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

class TestSettingsStores : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void locationsFollowKeyPaths();
    void profileFileKeepsBothSections();
    void placementValuesInOrder();
    void savedOnlyAfterRestoreAndOncePerShowing();
    void restoreShowState_data();
    void restoreShowState();
    void restorePosition_data();
    void restorePosition();
    void formVersionBelowZeroSkipsRestore();
    void twoScreenSizesKeepTwoPositions();

    void storedPropertyRestore_data();
    void storedPropertyRestore();
    void failingEntryIsSkipped();
    void storedPropertyTexts();
    void recentFilesLoadNineDownToZero();
    void recentFilesSaveReplacesSubKey();
    void favoriteFoldersKeptBetweenRuns();
    void favoriteFoldersReadNineDownToZero();
    void openingFolderIsAFolderStillThere();
    void quickInfoFlag_data();
    void quickInfoFlag();
    void quickInfoFlagWriteFailureIsSilent();

    void unusableFilesReadAsEmpty_data();
    void unusableFilesReadAsEmpty();
    void damagedFileIsReplacedWhole_data();
    void damagedFileIsReplacedWhole();
    void refusedWritesAreReported_data();
    void refusedWritesAreReported();
    void refusedWriteLeavesOldFileWhole();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingsStores::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSettingsStores::locationsFollowKeyPaths()
{
    // The user's location follows XDG_CONFIG_HOME.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
    const SettingsLocation standard = SettingsLocation::standard();
    qputenv("XDG_CONFIG_HOME", saved);
    QCOMPARE(standard.folder(), m_dir->filePath("marlisk"));

    const SettingsLocation location(m_dir->path());
    QCOMPARE(location.registryKey("\\SoftwareOstrafin").location(), m_dir->filePath("registry/SoftwareOstrafin.ini"));
    QCOMPARE(location.registryKey("\\Software\\Marlisk").location(), m_dir->filePath("registry/Software/Marlisk.ini"));
    QCOMPARE(location.registryKey("\\Software\\Ostrafin\\Marlisk").location(),
             m_dir->filePath("registry/Software/Ostrafin/Marlisk.ini"));
    // The profile file is named after the executable.
    QCOMPARE(SettingsLocation::profileFileName(), QStringLiteral("tst_settingsstores.INI"));
    QCOMPARE(location.profileFile().location(), m_dir->filePath("tst_settingsstores.INI"));
}

void TestSettingsStores::profileFileKeepsBothSections()
{
    const SettingsLocation location(m_dir->path());
    FakeWindow quick;
    quick.current.normalRect = {100, 50, 450, 218};
    FakeWindow search;
    search.current.normalRect = {300, 200, 500, 300};

    FormStorage quickStore = formPlacement(location, ProfileSections::TfrmQuickInfo);
    FormStorage searchStore = formPlacement(location, ProfileSections::TfrmSearchInfo);
    QCOMPARE(quickStore.placementParts(), PlacementPart::fpState | PlacementPart::fpPosition);
    quickStore.restore(quick);
    searchStore.restore(search);
    quickStore.save(quick, false);
    searchStore.save(search, false);

    const QString path = location.profileFile().location();
    QCOMPARE(sectionOf(path, "TfrmQuickInfo").value("NormPos"), QStringLiteral("100,50,450,218"));
    QCOMPARE(sectionOf(path, "TfrmSearchInfo").value("NormPos"), QStringLiteral("300,200,500,300"));

    // Each comes back where it was left.
    FakeWindow again;
    again.current.normalRect = {0, 0, 350, 168};
    FormStorage next = formPlacement(location, ProfileSections::TfrmQuickInfo);
    next.restore(again);
    QCOMPARE(again.restoredPositions.size(), 1);
    QCOMPARE(again.restoredPositions.first().normalRect, (PlacementRect{100, 50, 450, 218}));
    QCOMPARE(again.restoredStates, QList<ShowState>{ShowState::Normal});
}

void TestSettingsStores::placementValuesInOrder()
{
    WindowPlacement placement;
    placement.showState = ShowState::Minimized;
    placement.normalRect = {10, 20, 561, 490};
    const auto values = placementValues(placement, 120, QSize(1280, 1024), false);
    QStringList lines;
    for (const auto &[name, text] : values)
        lines << name + '=' + text;
    QCOMPARE(lines, QStringList({"Flags=0", "ShowCmd=2", "PixelsPerInch=120", "MinMaxPos(1280x1024)=-1,-1,-1,-1",
                                 "MinMaxPos=-1,-1,-1,-1", "NormPos(1280x1024)=10,20,561,490", "NormPos=10,20,561,490",
                                 "Visible=0"}));
    QCOMPARE(placementValues(placement, 96, QSize(800, 600), true).last().second, QStringLiteral("1"));

    // The file holds the same texts under QSettings' escaped names.
    FakeWindow window;
    window.current = placement;
    window.ppi = 120;
    const SettingsLocation location(m_dir->path());
    FormStorage store = formPlacement(location, ProfileSections::TfrmQuickInfo);
    store.restore(window);
    store.save(window, false);
    const QByteArray file = readAll(location.profileFile().location());
    QVERIFY2(file.contains("[TfrmQuickInfo]\n"), file.constData());
    QVERIFY2(file.contains("FormVersion=0\n"), file.constData());
    QVERIFY2(file.contains("NormPos%281280x1024%29=\"10,20,561,490\"\n"), file.constData());
    QVERIFY2(file.contains("ShowCmd=2\n"), file.constData());
    QCOMPARE(sectionOf(location.profileFile().location(), "TfrmQuickInfo").size(), 9);
}

void TestSettingsStores::savedOnlyAfterRestoreAndOncePerShowing()
{
    const SettingsLocation location(m_dir->path());
    const QString path = location.profileFile().location();
    FakeWindow window;
    window.current.normalRect = {1, 2, 3, 4};
    FormStorage store = formPlacement(location, ProfileSections::TfrmQuickInfo);

    store.save(window, true);
    QVERIFY(!QFile::exists(path));

    store.restore(window);
    store.save(window, false);
    QCOMPARE(sectionOf(path, "TfrmQuickInfo").value("Visible"), QStringLiteral("0"));
    // The destruction after closing does not save again.
    store.save(window, true);
    QCOMPARE(sectionOf(path, "TfrmQuickInfo").value("Visible"), QStringLiteral("0"));

    // Destroyed without having closed: "Visible" = "1".
    store.restore(window);
    store.save(window, true);
    QCOMPARE(sectionOf(path, "TfrmQuickInfo").value("Visible"), QStringLiteral("1"));
}

void TestSettingsStores::restoreShowState_data()
{
    QTest::addColumn<QString>("showCmd");
    QTest::addColumn<int>("state");
    const int normal = int(ShowState::Normal), min = int(ShowState::Minimized), max = int(ShowState::Maximized);
    QTest::newRow("missing") << QString() << normal;
    QTest::newRow("1") << "1" << normal;
    QTest::newRow("2") << "2" << min;
    QTest::newRow("3") << "3" << max;
    QTest::newRow("5") << "5" << normal;
    QTest::newRow("6") << "6" << min;
    QTest::newRow("7") << "7" << min;
    QTest::newRow("9") << "9" << normal;
    QTest::newRow("4") << "4" << normal;
    QTest::newRow("word") << "max" << normal;
}

void TestSettingsStores::restoreShowState()
{
    QFETCH(QString, showCmd);
    QFETCH(int, state);
    SettingsValues values;
    if (!showCmd.isNull())
        values.insert("ShowCmd", showCmd);
    QCOMPARE(int(storedShowState(values)), state);
}

void TestSettingsStores::restorePosition_data()
{
    QTest::addColumn<QStringList>("stored"); // name=text pairs
    QTest::addColumn<bool>("resizable");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("normPos"); // the rectangle applied

    // The window now: 100,100 and 350 x 168.
    QTest::newRow("nothing stored") << QStringList() << false << false << QString();
    QTest::newRow("plain NormPos") << QStringList{"NormPos=10,20,360,188"} << false << true << "10,20,360,188";
    QTest::newRow("screen's own first") << QStringList{"NormPos=10,20,360,188", "NormPos(1280x1024)=30,40,380,208"}
                                        << false << true << "30,40,380,208";
    QTest::newRow("other screen's ignored")
        << QStringList{"NormPos(800x600)=30,40,380,208"} << false << false << QString();
    QTest::newRow("fixed size keeps its size")
        << QStringList{"NormPos=10,20,900,900"} << false << true << "10,20,360,188";
    QTest::newRow("resizable takes the size")
        << QStringList{"NormPos=10,20,900,900"} << true << true << "10,20,900,900";
    QTest::newRow("missing numbers keep current") << QStringList{"NormPos=10"} << true << true << "10,100,450,268";
    QTest::newRow("not a number keeps current")
        << QStringList{"NormPos=x,20,y,300"} << true << true << "100,20,450,300";
    QTest::newRow("blanks separate") << QStringList{"NormPos=10 20  360 188"} << true << true << "10,20,360,188";
    QTest::newRow("left not below right") << QStringList{"NormPos=500,20,400,188"} << true << false << QString();
    QTest::newRow("same pixels per inch")
        << QStringList{"NormPos=10,20,360,188", "PixelsPerInch=96"} << false << true << "10,20,360,188";
    QTest::newRow("other pixels per inch")
        << QStringList{"NormPos=10,20,360,188", "PixelsPerInch=120"} << false << false << QString();
    QTest::newRow("MinMaxPos alone") << QStringList{"MinMaxPos=-1,-1,-1,-1"} << false << true << "100,100,450,268";
}

void TestSettingsStores::restorePosition()
{
    QFETCH(QStringList, stored);
    QFETCH(bool, resizable);
    QFETCH(bool, applied);
    QFETCH(QString, normPos);

    SettingsValues values;
    for (const QString &pair : stored)
        values.insert(pair.section('=', 0, 0), pair.section('=', 1));
    WindowPlacement current;
    current.normalRect = {100, 100, 450, 268};
    const auto position = storedPosition(values, current, 96, QSize(1280, 1024), resizable);
    QCOMPARE(position.has_value(), applied);
    if (position) {
        const PlacementRect &r = position->normalRect;
        QCOMPARE(QStringLiteral("%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom), normPos);
    }
}

void TestSettingsStores::formVersionBelowZeroSkipsRestore()
{
    const SettingsLocation location(m_dir->path());
    const QString path = location.profileFile().location();
    QVERIFY(writeFile(path, "[TfrmQuickInfo]\nFormVersion=-1\nShowCmd=2\nNormPos=\"10,20,360,188\"\n"));

    FakeWindow window;
    window.current.normalRect = {100, 100, 450, 268};
    FormStorage store = formPlacement(location, ProfileSections::TfrmQuickInfo);
    store.restore(window);
    QVERIFY(window.restoredStates.isEmpty());
    QVERIFY(window.restoredPositions.isEmpty());
    // Still counts as restored: the next save writes version 0 again.
    store.save(window, false);
    QCOMPARE(sectionOf(path, "TfrmQuickInfo").value("FormVersion"), QStringLiteral("0"));
    QCOMPARE(sectionOf(path, "TfrmQuickInfo").value("NormPos"), QStringLiteral("100,100,450,268"));
}

void TestSettingsStores::twoScreenSizesKeepTwoPositions()
{
    const SettingsLocation location(m_dir->path());
    const QString path = location.profileFile().location();
    FakeWindow big;
    big.current.normalRect = {900, 700, 1250, 868};
    FormStorage first = formPlacement(location, ProfileSections::TfrmQuickInfo);
    first.restore(big);
    first.save(big, false);

    FakeWindow small;
    small.screen = QSize(800, 600);
    small.current.normalRect = {400, 300, 750, 468};
    FormStorage second = formPlacement(location, ProfileSections::TfrmQuickInfo);
    second.restore(small);
    QCOMPARE(small.restoredPositions.size(), 1); // the plain value: the big screen's
    second.save(small, false);

    const auto values = sectionOf(path, "TfrmQuickInfo");
    QCOMPARE(values.value("NormPos(1280x1024)"), QStringLiteral("900,700,1250,868"));
    QCOMPARE(values.value("NormPos(800x600)"), QStringLiteral("400,300,750,468"));

    // Back on the big screen, its own position stands.
    FakeWindow bigAgain;
    bigAgain.current.normalRect = {0, 0, 350, 168};
    FormStorage third = formPlacement(location, ProfileSections::TfrmQuickInfo);
    third.restore(bigAgain);
    QCOMPARE(bigAgain.restoredPositions.size(), 1);
    QCOMPARE(bigAgain.restoredPositions.first().normalRect, (PlacementRect{900, 700, 1250, 868}));
}

void TestSettingsStores::storedPropertyRestore_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("stored");  // null: no value
    QTest::addColumn<QString>("applied"); // what the control is given; null: nothing

    const int checked = int(StoredProperty::Kind::Checked);
    const int index = int(StoredProperty::Kind::ItemIndex);
    const int text = int(StoredProperty::Kind::Text);
    QTest::newRow("check missing") << checked << QString() << QString();
    QTest::newRow("check True") << checked << "True"
                                << "true";
    QTest::newRow("check lower case") << checked << "true"
                                      << "true";
    QTest::newRow("check FALSE") << checked << "FALSE"
                                 << "false";
    QTest::newRow("check padded") << checked << " \tFalse\x01 "
                                  << "false";
    QTest::newRow("check 1") << checked << "1" << QString();
    QTest::newRow("check empty") << checked << "" << QString();
    QTest::newRow("index 3") << index << "3"
                             << "3";
    QTest::newRow("index 7 as stored") << index << "7"
                                       << "7";
    QTest::newRow("index -5") << index << "-5"
                              << "-5";
    QTest::newRow("index empty is 0") << index << ""
                                      << "0";
    QTest::newRow("index word is 0") << index << "Normal"
                                     << "0";
    QTest::newRow("text") << text << " 192 "
                          << "192";
    QTest::newRow("text empty") << text << ""
                                << "";
}

void TestSettingsStores::storedPropertyRestore()
{
    QFETCH(int, kind);
    QFETCH(QString, stored);
    QFETCH(QString, applied);

    const SettingsLocation location(m_dir->path());
    const SettingsFile file = location.registryKey(MainSettings::Key);
    SettingsChanges changes;
    changes.setValue("Marlisk", "FormVersion", "0");
    if (!stored.isNull())
        changes.setValue("Marlisk", "ctl_Prop", stored);
    file.write(changes);

    QStringList calls;
    FormStorage store = MainSettings::formStorage(location);
    store.setStoredProps({{"ctl.Prop", StoredProperty::Kind(kind), [] { return QVariant(); },
                           [&](const QVariant &value) { calls << value.toString(); }}});
    FakeWindow window;
    store.restore(window);
    QCOMPARE(calls, applied.isNull() ? QStringList() : QStringList{applied});
}

void TestSettingsStores::failingEntryIsSkipped()
{
    const SettingsLocation location(m_dir->path());
    SettingsChanges changes;
    changes.setValue("Marlisk", "a_Checked", "True");
    changes.setValue("Marlisk", "b_Checked", "True");
    changes.setValue("Marlisk", "c_Checked", "True");
    location.registryKey(MainSettings::Key).write(changes);

    QStringList set;
    auto prop = [&](const QString &name, bool fails) {
        return StoredProperty{name + ".Checked", StoredProperty::Kind::Checked, [] { return QVariant(false); },
                              [&set, name, fails](const QVariant &) {
                                  if (fails)
                                      throw std::runtime_error("refused");
                                  set << name;
                              }};
    };
    FormStorage store = MainSettings::formStorage(location);
    store.setStoredProps({prop("a", false), prop("b", true), prop("c", false)});
    FakeWindow window;
    store.restore(window);
    QCOMPARE(set, QStringList({"a", "c"}));
    QVERIFY(store.isRestored());
}

void TestSettingsStores::storedPropertyTexts()
{
    const SettingsLocation location(m_dir->path());
    FormStorage store = MainSettings::formStorage(location);
    using Kind = StoredProperty::Kind;
    auto fixed = [](const char *entry, Kind kind, QVariant value) {
        return StoredProperty{entry, kind, [value] { return value; }, [](const QVariant &) {}};
    };
    store.setStoredProps({fixed("on.Checked", Kind::Checked, true), fixed("off.Checked", Kind::Checked, false),
                          fixed("grp.ItemIndex", Kind::ItemIndex, -1), fixed("box.Text", Kind::Text, "\t 320 "),
                          fixed("none.Text", Kind::Text, QString())});
    FakeWindow window;
    store.restore(window);
    store.save(window, false);
    const auto values = sectionOf(location.registryKey(MainSettings::Key).location(), "Marlisk");
    QCOMPARE(values.value("on_Checked"), QStringLiteral("True"));
    QCOMPARE(values.value("off_Checked"), QStringLiteral("False"));
    QCOMPARE(values.value("grp_ItemIndex"), QStringLiteral("-1"));
    QCOMPARE(values.value("box_Text"), QStringLiteral("320"));
    QVERIFY(values.contains("none_Text"));
    QCOMPARE(values.value("none_Text"), QString());
}

void TestSettingsStores::recentFilesLoadNineDownToZero()
{
    SettingsValues values;
    values.insert("Item_0", "/b/zero.mkb");
    values.insert("Item_1", "/b/one.mkb");
    values.insert("Item_2", "");
    values.insert("Item_4", "/B/ZERO.MKB"); // the same file as Item_0
    values.insert("Item_9", "/b/nine.mkb");
    values.insert("Item_10", "/b/ten.mkb"); // beyond the ten positions
    values.insert("User_1", "5");
    RecentFiles list;
    list.add("/b/before.mkb");
    loadRecentFiles(list, values);
    QCOMPARE(list.paths(), QStringList({"/b/zero.mkb", "/b/one.mkb", "/b/nine.mkb"}));
}

// The add-files dialog's folders: "\Software\Marlisk" -> "openMusicFiles",
// beside the locate dialog's "FindFiles", which a save leaves alone.
void TestSettingsStores::favoriteFoldersKeptBetweenRuns()
{
    const SettingsLocation location(m_dir->path());
    const SettingsFile file = FavoriteFolders::store(location);
    QCOMPARE(file.location(), location.registryKey(FindFilesStore::Key).location());
    SettingsChanges locate;
    locate.setValue(FindFilesStore::Section, "chbxSearchWAV_Checked", "True");
    file.write(locate);

    FavoriteFolders first;
    first.keepIn(file);
    QVERIFY(first.isEmpty());
    QVERIFY(first.lastFolder().isEmpty());
    for (int i = 0; i < 12; ++i)
        first.add(QStringLiteral("/music/%1").arg(i));
    first.setLastFolder("/music/last/");
    first.save();

    QMap<QString, QString> expected{{"LastFolder", "/music/last"}};
    for (int position = 0; position < FavoriteFolders::MaxCount; ++position)
        expected.insert(QStringLiteral("Favorite_%1").arg(position), QStringLiteral("/music/%1").arg(11 - position));
    QCOMPARE(sectionOf(file.location(), FavoriteFolders::Section), expected);
    QCOMPARE(sectionOf(file.location(), FindFilesStore::Section).value("chbxSearchWAV_Checked"),
             QStringLiteral("True"));

    FavoriteFolders next;
    next.keepIn(file);
    QCOMPARE(next.folders(), first.folders());
    QCOMPARE(next.lastFolder(), QStringLiteral("/music/last"));

    // Unbound folders write nothing; a cleared last folder is no longer kept.
    FavoriteFolders unbound;
    unbound.add("/elsewhere");
    unbound.save();
    QCOMPARE(sectionOf(file.location(), FavoriteFolders::Section), expected);
    next.setLastFolder(QString());
    next.save();
    expected.remove("LastFolder");
    QCOMPARE(sectionOf(file.location(), FavoriteFolders::Section), expected);
}

// As the recent files: read from the last position up, each put on top, so
// "Favorite_0" ends first and a folder listed twice once.
void TestSettingsStores::favoriteFoldersReadNineDownToZero()
{
    const SettingsLocation location(m_dir->path());
    const SettingsFile file = FavoriteFolders::store(location);
    SettingsChanges stored;
    stored.setValue(FavoriteFolders::Section, "Favorite_0", "/a");
    stored.setValue(FavoriteFolders::Section, "Favorite_1", "/b");
    stored.setValue(FavoriteFolders::Section, "Favorite_2", "/a/");
    stored.setValue(FavoriteFolders::Section, "Favorite_5", "/c");
    stored.setValue(FavoriteFolders::Section, "Favorite_10", "/beyond");
    file.write(stored);
    FavoriteFolders folders;
    folders.keepIn(file);
    QCOMPARE(folders.folders(), QStringList({"/a", "/b", "/c"}));
    QVERIFY(folders.lastFolder().isEmpty());
}

// The add-files dialog opens in the folder files were last added from, or
// else in the newest favourite; a folder gone since is passed over.
void TestSettingsStores::openingFolderIsAFolderStillThere()
{
    const QString last = m_dir->filePath("last");
    const QString favourite = m_dir->filePath("favourite");
    QVERIFY(QDir().mkpath(last) && QDir().mkpath(favourite));
    FavoriteFolders folders;
    QVERIFY(folders.openingFolder().isEmpty());
    folders.add(m_dir->filePath("gone"));
    QVERIFY(folders.openingFolder().isEmpty());
    folders.add(favourite);
    QCOMPARE(folders.openingFolder(), favourite);
    folders.setLastFolder(last);
    QCOMPARE(folders.openingFolder(), last);
    QVERIFY(QDir(last).removeRecursively());
    QCOMPARE(folders.openingFolder(), favourite);
}

void TestSettingsStores::recentFilesSaveReplacesSubKey()
{
    const SettingsLocation location(m_dir->path());
    const SettingsFile file = location.registryKey(MainSettings::Key);
    const QString sub = "Marlisk/TMainForm.MRUManager";
    SettingsChanges old;
    old.setValue(sub, "Item_7", "/old/seven.mkb");
    old.setValue(sub, "User_3", "3");
    old.setValue("Marlisk", "FormVersion", "0");
    file.write(old);

    RecentFiles list;
    list.add("/b/older.mkb");
    list.add("/b/newest.mkb");
    SettingsChanges changes;
    saveRecentFiles(changes, sub, list);
    file.write(changes);
    QCOMPARE(sectionOf(file.location(), sub),
             (QMap<QString, QString>{{"Item_0", "/b/newest.mkb"}, {"Item_1", "/b/older.mkb"}}));

    // An empty list leaves no sub-key; the section's own values stay.
    RecentFiles empty;
    SettingsChanges none;
    saveRecentFiles(none, sub, empty);
    file.write(none);
    QSettings settings(file.location(), QSettings::IniFormat);
    QCOMPARE(settings.childGroups(), QStringList{"Marlisk"});
    settings.beginGroup("Marlisk");
    QCOMPARE(settings.childGroups(), QStringList());
    QCOMPARE(settings.value("FormVersion").toString(), QStringLiteral("0"));
}

void TestSettingsStores::quickInfoFlag_data()
{
    QTest::addColumn<QByteArray>("file"); // the key's file; empty: none
    QTest::addColumn<bool>("show");
    QTest::newRow("first run") << QByteArray() << true;
    QTest::newRow("switched off") << QByteArray("[QuickInfo]\nShowAtStartup=0\n") << false;
    QTest::newRow("switched on") << QByteArray("[QuickInfo]\nShowAtStartup=1\n") << true;
    QTest::newRow("not a number") << QByteArray("[QuickInfo]\nShowAtStartup=no\n") << true;
    QTest::newRow("other number") << QByteArray("[QuickInfo]\nShowAtStartup=2\n") << true;
    QTest::newRow("binary") << QByteArray("\xff\xfe\x00[Quick\x01") << true;
}

void TestSettingsStores::quickInfoFlag()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, show);
    const SettingsLocation location(m_dir->path());
    const QString path = m_dir->filePath("registry/Software/Ostrafin/Marlisk.ini");
    if (!file.isEmpty())
        QVERIFY(writeFile(path, file));
    QCOMPARE(QuickInfoSetting::readShowAtStartup(location), show);

    QuickInfoSetting::writeShowAtStartup(location, !show);
    QCOMPARE(sectionOf(path, "QuickInfo").value("ShowAtStartup"), QString(show ? "0" : "1"));
    QCOMPARE(QuickInfoSetting::readShowAtStartup(location), !show);
}

void TestSettingsStores::quickInfoFlagWriteFailureIsSilent()
{
    QVERIFY(writeFile(m_dir->filePath("registry/Software/Ostrafin"), "not a folder"));
    const SettingsLocation location(m_dir->path());
    QuickInfoSetting::writeShowAtStartup(location, false);
    QVERIFY(QuickInfoSetting::readShowAtStartup(location));
}

void TestSettingsStores::unusableFilesReadAsEmpty_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("binary") << "binary";
    QTest::newRow("damaged text") << "damaged";
    QTest::newRow("huge") << "huge";
    QTest::newRow("folder") << "folder";
    QTest::newRow("pipe") << "pipe";
    QTest::newRow("dangling link") << "link";
}

void TestSettingsStores::unusableFilesReadAsEmpty()
{
    QFETCH(QString, kind);
    const QString path = m_dir->filePath("store.ini");
    if (kind == "binary") {
        QByteArray bytes;
        for (int i = 0; i < 4096; ++i)
            bytes.append(char((i * 7919) & 0xff));
        QVERIFY(writeFile(path, bytes));
    } else if (kind == "damaged") {
        QVERIFY(writeFile(path, "[S\nA=\"unterminated\n@Variant(\\0\\0\\0\\x7f)\n[S]\n=\n\\\\\\\n"));
    } else if (kind == "huge") {
        QVERIFY(writeFile(path, "[S]\nA=2\n" + QByteArray(int(SettingsFile::MaxFileSize), '#')));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "pipe") {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "link") {
        QVERIFY(QFile::link(m_dir->filePath("nowhere/store.ini"), path));
    }
    // Nothing blocks or crashes, and no value that is there is invented.
    const SettingsValues values = SettingsFile(path).read("S");
    QVERIFY(!values.contains("A") || kind == "damaged");
    if (kind == "damaged")
        QVERIFY(!values.value("A").isEmpty());
}

void TestSettingsStores::damagedFileIsReplacedWhole_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray binary;
    for (int i = 0; i < 5000; ++i)
        binary.append(char((i * 131 + 7) & 0xff));
    QTest::newRow("binary") << binary;
    QTest::newRow("huge") << "[S]\nA=2\n" + QByteArray(int(SettingsFile::MaxFileSize), '#');
}

void TestSettingsStores::damagedFileIsReplacedWhole()
{
    QFETCH(QByteArray, content);
    const QString path = m_dir->filePath("store.ini");
    QVERIFY(writeFile(path, content));
    SettingsChanges changes;
    changes.setValue("S", "B", "3");
    SettingsFile(path).write(changes);
    QCOMPARE(readAll(path), QByteArray("[S]\nB=3\n"));
    // Nothing is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"store.ini"});
}

void TestSettingsStores::refusedWritesAreReported_data()
{
    QTest::addColumn<QString>("blocker"); // a file where a folder is needed, or a folder where the file is
    QTest::addColumn<QString>("target");
    QTest::newRow("folder is a file") << "marlisk"
                                      << "marlisk/marlisk.INI";
    QTest::newRow("file is a folder") << "marlisk/marlisk.INI/"
                                      << "marlisk/marlisk.INI";
}

void TestSettingsStores::refusedWritesAreReported()
{
    QFETCH(QString, blocker);
    QFETCH(QString, target);
    if (blocker.endsWith('/'))
        QVERIFY(QDir().mkpath(m_dir->filePath(blocker)));
    else
        QVERIFY(writeFile(m_dir->filePath(blocker), "x"));
    const QString path = m_dir->filePath(target);
    QCOMPARE(writeError(SettingsFile(path)), QStringLiteral("Unable to write to %1").arg(path));

    // The profile file says the same through its store.
    const SettingsLocation location(m_dir->filePath("marlisk"));
    if (!blocker.endsWith('/')) {
        FakeWindow window;
        FormStorage store = formPlacement(location, ProfileSections::TfrmQuickInfo);
        store.restore(window);
        try {
            store.save(window, false);
            QFAIL("the save did not fail");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Unable to write to %1").arg(location.profileFile().location()));
        }
        QVERIFY(!store.needsSave());
    }
}

void TestSettingsStores::refusedWriteLeavesOldFileWhole()
{
    const QString path = m_dir->filePath("store.ini");
    const QByteArray old = "[S]\nA=1\nB=2\n";
    QVERIFY(writeFile(path, old));
    // The lock file beside the store cannot be taken: the write is refused
    // before anything is changed (and does not wait for it for ever).
    QVERIFY(QDir().mkpath(path + ".lock"));
    QCOMPARE(writeError(SettingsFile(path)), QStringLiteral("Unable to write to %1").arg(path));
    QCOMPARE(readAll(path), old);
}

QTEST_GUILESS_MAIN(TestSettingsStores)
#include "tst_settingsstores.moc"
