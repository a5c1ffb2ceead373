// A real window's placement kept in the profile file: what the window gives
// the store, what the store does to the window, and refused writes shown.

#include "dialogs/WindowStorage.h"
#include "settings/FormPlacement.h"
#include "settings/SettingsLocation.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A fixed-size window that keeps its placement the way the program's
// information windows do.
class PlacedDialog : public QDialog
{
public:
    // The error callback appends every reported text to the caller's list, so that list must
    // outlive the dialog; the store reads and writes the TfrmQuickInfo section of the profile file
    // under the given location.
    PlacedDialog(const SettingsLocation &location, QStringList *errors)
        : m_storage(this, formPlacement(location, ProfileSections::TfrmQuickInfo),
                    [errors](const QString &text) { *errors << text; })
    {
        // The fixed size matters to closedWindowComesBackWhereItWas: a stored 900 by 900 size must
        // not be taken by a window that cannot be resized.
        setFixedSize(350, 168);
    }
    // Telling the store on destruction is what saves a window that was never closed: Visible
    // becomes 1 if it was still shown, and nothing is written if it was never shown or was already
    // saved on close.
    ~PlacedDialog() override { m_storage.windowDestroyed(); }

    // Holds what windowShown returned at the last show the program asked for: true only when a
    // stored placement was found and applied.
    bool positionRestored = false;

protected:
    void showEvent(QShowEvent *event) override
    {
        // Only shows the program itself asks for reach the store; spontaneous ones, which come
        // from the window system, pass straight to QDialog.
        if (!event->spontaneous())
            positionRestored = m_storage.windowShown();
        QDialog::showEvent(event);
    }
    void hideEvent(QHideEvent *event) override
    {
        // A close() from the program gives a non-spontaneous hide, and that is when the placement
        // is written with Visible 0.
        if (!event->spontaneous())
            m_storage.windowClosed();
        QDialog::hideEvent(event);
    }

private:
    WindowStorage m_storage;
};

// Reads the file back through a new QSettings object, so the test sees what the store put on disk;
// a missing file or section gives an empty map.
QMap<QString, QString> profileSection(const SettingsLocation &location)
{
    QSettings settings(location.profileFile().location(), QSettings::IniFormat);
    settings.beginGroup(ProfileSections::TfrmQuickInfo);
    QMap<QString, QString> values;
    for (const QString &key : settings.childKeys())
        values.insert(key, settings.value(key).toString());
    return values;
}

} // namespace

class TestWindowStorage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void closedWindowComesBackWhereItWas();
    void minimisedWindowComesBackMinimised();
    void destroyedWithoutClosingSavesVisible();
    void refusedWriteIsShown();

private:
    // Recreated by init before each test function, so every test starts with no profile file.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWindowStorage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestWindowStorage::closedWindowComesBackWhereItWas()
{
    const SettingsLocation location(m_dir->path());
    QStringList errors;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // Key suffix naming the screen size; a 1920 by 1080 screen gives "(1920x1080)", and NormPos is
    // expected both plain and under this suffixed name.
    const QString suffix = QStringLiteral("(%1x%2)").arg(screen.width()).arg(screen.height());
    {
        PlacedDialog first(location, &errors);
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        QVERIFY(!first.positionRestored); // nothing stored yet
        first.move(40, 50);
        // The window system applies the move later, so the test waits until the frame really
        // stands at 40,50.
        QTRY_COMPARE(first.frameGeometry().topLeft(), QPoint(40, 50));
        const QRect frame = first.frameGeometry();
        first.close();

        const auto values = profileSection(location);
        // NormPos is left,top,right,bottom of the frame: a frame of 360 by 200 at 40,50 gives
        // "40,50,400,250".
        const QString norm = QStringLiteral("40,50,%1,%2").arg(40 + frame.width()).arg(50 + frame.height());
        QCOMPARE(values.value("NormPos"), norm);
        QCOMPARE(values.value("NormPos" + suffix), norm);
        QCOMPARE(values.value("MinMaxPos"), QStringLiteral("-1,-1,-1,-1"));
        // ShowCmd 1 is the normal state (2 is minimised, see below); MinMaxPos holds -1s when
        // there is none, and Visible is 0 because the window was closed.
        QCOMPARE(values.value("ShowCmd"), QStringLiteral("1"));
        QCOMPARE(values.value("Visible"), QStringLiteral("0"));
        QCOMPARE(values.value("PixelsPerInch"), QString::number(qRound(first.screen()->logicalDotsPerInch())));
    }
    // The destructor ran after the close, yet Visible is still 0: a window already saved on close
    // is not written again.
    QCOMPARE(profileSection(location).value("Visible"), QStringLiteral("0")); // not saved again

    // A stored size is not taken by a window that cannot be resized.
    QSettings(location.profileFile().location(), QSettings::IniFormat)
        .setValue("TfrmQuickInfo/NormPos" + QStringLiteral("(%1x%2)").arg(screen.width()).arg(screen.height()),
                  "60,70,900,900");
    PlacedDialog second(location, &errors);
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    // A stored placement exists now, so windowShown reports it was restored.
    QVERIFY(second.positionRestored);
    QCOMPARE(second.frameGeometry().topLeft(), QPoint(60, 70));
    QCOMPARE(second.size(), QSize(350, 168));
    QVERIFY(errors.isEmpty());
}

void TestWindowStorage::minimisedWindowComesBackMinimised()
{
    const SettingsLocation location(m_dir->path());
    QStringList errors;
    {
        PlacedDialog window(location, &errors);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Minimised while shown and never closed, so the placement is written only when the window
        // is destroyed at the end of the scope.
        window.setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(window.isMinimized());
    }
    QCOMPARE(profileSection(location).value("ShowCmd"), QStringLiteral("2"));

    PlacedDialog again(location, &errors);
    again.show();
    // The minimised state is applied after show, so the test polls for it.
    QTRY_VERIFY(again.windowState() & Qt::WindowMinimized);
}

void TestWindowStorage::destroyedWithoutClosingSavesVisible()
{
    const SettingsLocation location(m_dir->path());
    QStringList errors;
    {
        // Built and destroyed without ever being shown.
        PlacedDialog never(location, &errors);
    }
    // Never shown, so never restored: nothing is written.
    QVERIFY(!QFile::exists(location.profileFile().location()));
    {
        PlacedDialog window(location, &errors);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Destroyed while still shown, so the saved placement says the window was visible.
    QCOMPARE(profileSection(location).value("Visible"), QStringLiteral("1"));
}

void TestWindowStorage::refusedWriteIsShown()
{
    // The settings folder is taken by a file.
    QFile blocker(m_dir->filePath("marlisk"));
    // An empty file named marlisk is created, so the settings folder of that name cannot be made
    // and the profile file under it cannot be written.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const SettingsLocation location(m_dir->filePath("marlisk"));
    QStringList errors;
    PlacedDialog window(location, &errors);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The close still hides the window although the write fails; the failure reaches the callback
    // once, as one exact text naming the profile file.
    window.close();
    QVERIFY(window.isHidden());
    QCOMPARE(errors, QStringList{QStringLiteral("Unable to write to %1").arg(location.profileFile().location())});
}

QTEST_MAIN(TestWindowStorage)
#include "tst_windowstorage.moc"
