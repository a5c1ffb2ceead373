// A real window's placement kept in the profile file: what the window gives
// the store, what the store does to the window, and refused writes shown.

#include "settings/FormPlacement.h"
#include "settings/SettingsLocation.h"
#include "widgets/StoredProperties.h"
#include "widgets/WindowStorage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A fixed-size window that keeps its placement the way the program's
// information windows do.
class PlacedDialog : public QDialog
{
public:
    // The store is bound to the TfrmQuickInfo section of the profile, and each error text it
    // reports is appended to the caller's list, so that list must outlive the dialog.
    PlacedDialog(const SettingsLocation &location, QStringList *errors)
        : m_storage(this, formPlacement(location, ProfileSections::TfrmQuickInfo),
                    [errors](const QString &text) { *errors << text; })
    {
        // A fixed size means a stored size can never change the window, which
        // closedWindowComesBackWhereItWas relies on when it stores 900x900 and still expects
        // 350x168.
        setFixedSize(350, 168);
    }
    // Telling the store the window is gone is what writes Visible as 1 for a window shown but
    // never closed; a window never shown writes nothing here, as
    // destroyedWithoutClosingSavesVisible checks.
    ~PlacedDialog() override { m_storage.windowDestroyed(); }

    // Holds windowShown's result from the last show, true when a stored placement was applied.
    bool positionRestored = false;

protected:
    void showEvent(QShowEvent *event) override
    {
        // Only shows requested by the program reach the store; spontaneous ones from the window
        // system, such as a minimised window coming back, are passed straight on.
        if (!event->spontaneous())
            positionRestored = m_storage.windowShown();
        QDialog::showEvent(event);
    }
    void hideEvent(QHideEvent *event) override
    {
        // Minimising hides the window spontaneously, so it does not count as closing; the
        // minimised state is saved later, when the window is destroyed.
        if (!event->spontaneous())
            m_storage.windowClosed();
        QDialog::hideEvent(event);
    }

private:
    WindowStorage m_storage;
};

// Opens the profile afresh as an INI file and returns each key of the TfrmQuickInfo group as text,
// or an empty map when the file does not exist.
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
    void storedPropertiesFoundByName();

private:
    // Replaced before every test, and the old folder is removed with its files, so no test sees
    // another's profile.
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
    // The store also keeps the normal rectangle under a key carrying the primary screen's
    // resolution, for example NormPos(1920x1080).
    const QString suffix = QStringLiteral("(%1x%2)").arg(screen.width()).arg(screen.height());
    {
        PlacedDialog first(location, &errors);
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        QVERIFY(!first.positionRestored); // nothing stored yet
        first.move(40, 50);
        // The move is applied asynchronously, so the frame is read only once it has landed.
        QTRY_COMPARE(first.frameGeometry().topLeft(), QPoint(40, 50));
        const QRect frame = first.frameGeometry();
        first.close();

        const auto values = profileSection(location);
        // The rectangle is left, top, left plus width, top plus height of the frame: a 360x200
        // frame at 40,50 gives "40,50,400,250".
        const QString norm = QStringLiteral("40,50,%1,%2").arg(40 + frame.width()).arg(50 + frame.height());
        QCOMPARE(values.value("NormPos"), norm);
        QCOMPARE(values.value("NormPos" + suffix), norm);
        QCOMPARE(values.value("MinMaxPos"), QStringLiteral("-1,-1,-1,-1"));
        QCOMPARE(values.value("ShowCmd"), QStringLiteral("1"));
        // Visible is 0 because the window was closed before it was destroyed.
        QCOMPARE(values.value("Visible"), QStringLiteral("0"));
        QCOMPARE(values.value("PixelsPerInch"), QString::number(qRound(first.screen()->logicalDotsPerInch())));
    }
    QCOMPARE(profileSection(location).value("Visible"), QStringLiteral("0")); // not saved again

    // A stored size is not taken by a window that cannot be resized.
    QSettings(location.profileFile().location(), QSettings::IniFormat)
        .setValue("TfrmQuickInfo/NormPos" + QStringLiteral("(%1x%2)").arg(screen.width()).arg(screen.height()),
                  "60,70,900,900");
    // The second window lands at 60,70 rather than 40,50, so the key for the current resolution
    // wins over the plain NormPos.
    PlacedDialog second(location, &errors);
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    QVERIFY(second.positionRestored);
    QCOMPARE(second.frameGeometry().topLeft(), QPoint(60, 70));
    QCOMPARE(second.size(), QSize(350, 168));
    // Nothing was reported, so every write succeeded.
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
        window.setWindowState(Qt::WindowMinimized);
        // Minimising is asynchronous, so the state is polled until it takes.
        QTRY_VERIFY(window.isMinimized());
    }
    // Destroying the window while minimised stores 2, where the closed window in the first test
    // stored 1.
    QCOMPARE(profileSection(location).value("ShowCmd"), QStringLiteral("2"));

    PlacedDialog again(location, &errors);
    again.show();
    // The stored state is applied when the window is shown, and it may arrive only later.
    QTRY_VERIFY(again.windowState() & Qt::WindowMinimized);
}

void TestWindowStorage::destroyedWithoutClosingSavesVisible()
{
    const SettingsLocation location(m_dir->path());
    QStringList errors;
    {
        PlacedDialog never(location, &errors);
    }
    // Never shown, so never restored: nothing is written.
    QVERIFY(!QFile::exists(location.profileFile().location()));
    {
        PlacedDialog window(location, &errors);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QCOMPARE(profileSection(location).value("Visible"), QStringLiteral("1"));
}

void TestWindowStorage::refusedWriteIsShown()
{
    // The settings folder is taken by a file.
    QFile blocker(m_dir->filePath("marlisk"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file now stands at the path given as the settings folder, so no profile can be
    // created inside it.
    const SettingsLocation location(m_dir->filePath("marlisk"));
    QStringList errors;
    PlacedDialog window(location, &errors);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.close();
    QVERIFY(window.isHidden());
    // The window still hides, and the store reports exactly one message naming the profile file.
    QCOMPARE(errors, QStringList{QStringLiteral("Unable to write to %1").arg(location.profileFile().location())});
}

void TestWindowStorage::storedPropertiesFoundByName()
{
    QWidget window;
    auto *box = new QCheckBox(&window);
    box->setObjectName("chbxA");
    auto *rates = new QComboBox(&window);
    rates->setObjectName("cbxRates");
    rates->addItems({"128", "192"});
    rates->setCurrentIndex(-1);
    auto *count = new QSpinBox(&window);
    count->setObjectName("spnCount");
    count->setRange(1, 5);
    auto *name = new QLineEdit(&window);
    name->setObjectName("edtName");

    using Kind = StoredProperty::Kind;
    // Each entry is "objectName.Property" looked up among the window's children; entries whose
    // object or property cannot be found are dropped and the rest keep their order.
    const auto props = bindStoredProps(&window, {{"chbxA.Checked", Kind::Checked},
                                                 {"cbxRates.Text", Kind::Text},
                                                 {"spnCount.Value", Kind::ItemIndex},
                                                 {"edtName.Text", Kind::Text},
                                                 {"missing.Checked", Kind::Checked},
                                                 {"chbxA.NoSuchProperty", Kind::Text}});
    QStringList entries;
    for (const StoredProperty &prop : props)
        entries << prop.entry;
    QCOMPARE(entries, QStringList({"chbxA.Checked", "cbxRates.Text", "spnCount.Value", "edtName.Text"}));

    props[0].set(true);
    QVERIFY(box->isChecked());
    QCOMPARE(props[0].get().toBool(), true);
    props[1].set(QStringLiteral("192"));
    QCOMPARE(rates->currentIndex(), 1);
    // A text matching no item leaves nothing selected, so reading it back gives an empty string.
    props[1].set(QStringLiteral("200")); // no such item: none selected
    QCOMPARE(rates->currentIndex(), -1);
    QCOMPARE(props[1].get().toString(), QString());
    // 9 lies outside 1..5, so the spin box settles on 5 and the entry reads back 5.
    props[2].set(9); // the spin box clamps
    QCOMPARE(count->value(), 5);
    QCOMPARE(props[2].get().toInt(), 5);
    props[3].set(QStringLiteral("x y"));
    QCOMPARE(name->text(), QStringLiteral("x y"));

    // A control gone before its window fails its entry only.
    delete count;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, props[2].get());
}

// QTEST_MAIN creates the application object that the widgets in these tests need.
QTEST_MAIN(TestWindowStorage)
#include "tst_windowstorage.moc"
