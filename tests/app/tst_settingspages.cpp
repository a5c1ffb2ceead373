// The settings area's "Blade" page and "DLL Info" box: their controls, their
// layout and the option set the boxes give.

#include "app/SettingsPages.h"
#include "options/BladeOptionSet.h"
#include "options/EncodeOptionTable.h"
#include "queue/QueueDriver.h"
#include "widgets/BrowseEdit.h"
#include "widgets/Hint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

class TestSettingsPages : public QObject
{
    Q_OBJECT

private slots:
    void bladePageControls_data();
    void bladePageControls();
    void bladePageLayout();
    void bladeOptions_data();
    void bladeOptions();
    void encodeAtOnceBox();
    void everySettingHasItsControl();
};

void TestSettingsPages::bladePageControls_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");

    const QString options = QStringLiteral("grpBladeOpts");
    const QString flags = QStringLiteral("grpbxBladeFlags");
    QTest::newRow("cbxOptionDeleteAfter") << options << "Delete Wave After Encode"
                                          << "Options For BladeEnc" << false << true;
    QTest::newRow("cbxOptionDeletePermanently")
        << options << "Delete Permanently (No Trash)"
        << "Delete inputs at once instead of moving them to the Trash" << false << true;
    QTest::newRow("cbxOptionQuitBladeAfter") << options << "Quit Blade After Encoding"
                                             << "Quite Encode After Files Is Encoderd" << true << false;
    QTest::newRow("chbxHideEncoderWindow") << options << "Hide Encoder Window"
                                           << "Hide The Encoder Window (Realtime)" << true << false;
    QTest::newRow("chbxMinEncoderWin") << options << "Minimize Encoder Window"
                                       << "Min/Maximize The Encoder Window (Realtime)" << true << false;
    QTest::newRow("chbxCheckOverWrite") << options << "Check For File OverWrite"
                                        << "Check to see is mp3 file exists already" << false << true;
    QTest::newRow("chbxUseDLL") << options << "Use DLL"
                                << "Use BladeEnc DLL" << true << false;
    QTest::newRow("cbxFlagSetCopyRight") << flags << "Set Copyright"
                                         << "Set MP3 Copyright Flag" << false << true;
    QTest::newRow("cbxFlagSetPrivate") << flags << "Set Private"
                                       << "Set MP3 Private Flag" << false << true;
    QTest::newRow("cbxOptionMono") << flags << "Mono Output"
                                   << "Set MP3 Mono Output Flag" << false << true;
    QTest::newRow("cbxFlagClearCopy") << flags << "Clear Copy"
                                      << "Set MP3 Copy Flag" << false << true;
    QTest::newRow("cbxFlagClearOrig") << flags << "Clear Orig"
                                      << "Set MP3 Original Flag" << false << true;
    QTest::newRow("cbxFlagSetCRC") << flags << "Set CRC"
                                   << "Set MP3 CRC Flag" << false << true;
}

void TestSettingsPages::bladePageControls()
{
    QFETCH(QString, group);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(bool, checked);
    QFETCH(bool, enabled);

    SettingsPages page;
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    auto *box = page.findChild<QCheckBox *>(name);
    QVERIFY(box);
    QCOMPARE(box->parentWidget()->objectName(), group);
    QCOMPARE(box->text(), caption);
    // A hint without "|" is both the tooltip and the status-bar text.
    QCOMPARE(box->toolTip(), hint);
    QCOMPARE(box->statusTip(), hint);
    QCOMPARE(box->isChecked(), checked);
    QCOMPARE(box->isEnabled(), enabled);
}

void TestSettingsPages::bladePageLayout()
{
    SettingsPages page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    QTabWidget *pages = page.findChild<QTabWidget *>(QStringLiteral("pgctrlSettings"));
    QVERIFY(pages);
    QCOMPARE(pages, page.pgctrlSettings());
    const int blade = pages->indexOf(page.tbshtBlade());
    QVERIFY(blade >= 0);
    QCOMPARE(pages->tabText(blade), QStringLiteral("Blade"));
    QCOMPARE(pages->tabToolTip(blade), QStringLiteral("Settings For BladeEnc"));
    QCOMPARE(page.tbshtBlade()->statusTip(), QStringLiteral("Settings For BladeEnc"));

    // A page put in front later leaves "Blade" the page shown first.
    auto *front = new QWidget;
    pages->insertTab(0, front, QStringLiteral("Front"));
    page.showBladePage();
    QCOMPARE(pages->currentWidget(), page.tbshtBlade());

    // The two groups of the page, each box in its order from top to bottom.
    const QList<std::pair<QString, QStringList>> groups = {
        {QStringLiteral("Options"),
         {"cbxOptionDeleteAfter", "cbxOptionDeletePermanently", "cbxOptionQuitBladeAfter", "chbxHideEncoderWindow",
          "chbxMinEncoderWin", "chbxCheckOverWrite", "chbxUseDLL"}},
        {QStringLiteral("Flags"),
         {"cbxFlagSetCopyRight", "cbxFlagSetPrivate", "cbxOptionMono", "cbxFlagClearCopy", "cbxFlagClearOrig",
          "cbxFlagSetCRC"}},
    };
    const QList<QGroupBox *> boxes = {page.grpBladeOpts(), page.grpbxBladeFlags()};
    QCOMPARE(boxes[0]->objectName(), QStringLiteral("grpBladeOpts"));
    QCOMPARE(boxes[1]->objectName(), QStringLiteral("grpbxBladeFlags"));
    for (int g = 0; g < 2; ++g) {
        QCOMPARE(boxes[g]->title(), groups[g].first);
        QVERIFY(page.tbshtBlade()->isAncestorOf(boxes[g]));
        int lastTop = -1;
        for (const QString &name : groups[g].second) {
            auto *box = boxes[g]->findChild<QCheckBox *>(name);
            QVERIFY2(box, qPrintable(name));
            QVERIFY2(box->y() > lastTop, qPrintable(name));
            lastTop = box->y();
        }
    }

    // "DLL Info" below the pages, not on one of them.
    QGroupBox *info = page.grpbxDLLInfo();
    QCOMPARE(info->objectName(), QStringLiteral("grpbxDLLInfo"));
    QCOMPARE(info->title(), QStringLiteral("DLL Info"));
    QVERIFY(!pages->isAncestorOf(info));
    QVERIFY(info->mapTo(&page, QPoint(0, 0)).y() >= pages->geometry().bottom());
    QCOMPARE(page.lblDLLVer()->objectName(), QStringLiteral("lblDLLVer"));
    QCOMPARE(page.lblDLLVer()->text(), QStringLiteral("Version:"));
    QLabel *version = page.findChild<QLabel *>(QStringLiteral("stxtDLLVersion"));
    QCOMPARE(version, page.stxtDLLVersion());
    QVERIFY(info->isAncestorOf(version));
    QCOMPARE(version->frameShadow(), QFrame::Sunken);
    QCOMPARE(version->toolTip(), QStringLiteral("DLL Version"));
    QCOMPARE(version->statusTip(), QStringLiteral("DLL Version"));
    QVERIFY(page.lblDLLVer()->x() < version->x());
}

void TestSettingsPages::bladeOptions_data()
{
    QTest::addColumn<quint16>("bits");
    QTest::addColumn<bool>("permanently"); // DeletePermanently

    QTest::newRow("cbxOptionDeleteAfter") << BladeOptionSet{boDeleteAfter}.bits() << false;
    // No encoder option: a setting of the encode of its own.
    QTest::newRow("cbxOptionDeletePermanently") << BladeOptionSet().bits() << true;
    QTest::newRow("cbxOptionQuitBladeAfter") << BladeOptionSet{boQuitAfter}.bits() << false;
    QTest::newRow("chbxHideEncoderWindow") << BladeOptionSet().bits() << false;
    QTest::newRow("chbxMinEncoderWin") << BladeOptionSet().bits() << false;
    QTest::newRow("chbxCheckOverWrite") << BladeOptionSet{boAllowOverWrite}.bits() << false;
    QTest::newRow("chbxUseDLL") << BladeOptionSet().bits() << false;
    QTest::newRow("cbxFlagSetCopyRight") << BladeOptionSet{boCopyRight}.bits() << false;
    QTest::newRow("cbxFlagSetPrivate") << BladeOptionSet{boPrivate}.bits() << false;
    QTest::newRow("cbxOptionMono") << BladeOptionSet{boMono}.bits() << false;
    QTest::newRow("cbxFlagClearCopy") << BladeOptionSet().bits() << false;
    QTest::newRow("cbxFlagClearOrig") << BladeOptionSet{boOriginal}.bits() << false;
    QTest::newRow("cbxFlagSetCRC") << BladeOptionSet{boCRC}.bits() << false;
}

void TestSettingsPages::bladeOptions()
{
    QFETCH(quint16, bits);
    QFETCH(bool, permanently);

    SettingsPages page;
    // The defaults: only the checked "Quit Blade After Encoding" gives an
    // option, and deleted inputs go to the Trash.
    QCOMPARE(page.choices().bladeOptions.bits(), BladeOptionSet{boQuitAfter}.bits());
    QVERIFY(!page.choices().deletePermanently);

    for (QCheckBox *box : page.findChildren<QCheckBox *>())
        box->setChecked(false);
    QVERIFY(page.choices().bladeOptions.isEmpty());
    auto *box = page.findChild<QCheckBox *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(box);
    // Every change of a box sends the whole set out, so the queue driver
    // always encodes with what the page shows.
    QSignalSpy sent(&page, &SettingsPages::choicesChanged);
    box->setChecked(true);
    QCOMPARE(page.choices().bladeOptions.bits(), bits);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().first().value<EncodeChoices>().bladeOptions.bits(), bits);
    QCOMPARE(page.choices().deletePermanently, permanently);
    // The copy flag is never set from the page.
    QVERIFY(!page.choices().bladeOptions.contains(boCopy));
}

void TestSettingsPages::encodeAtOnceBox()
{
    SettingsPages page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *box = page.findChild<QSpinBox *>(QStringLiteral("spnedtEncodeAtOnce"));
    QVERIFY(box);
    // On the "Run" page, with its label.
    QVERIFY(page.tbshtRun()->isAncestorOf(box));
    auto *label = page.findChild<QLabel *>(QStringLiteral("lblEncodeAtOnce"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Encode At Once:"));
    QCOMPARE(label->buddy(), box);
    QCOMPARE(box->toolTip(), QStringLiteral("Number Of Tracks Encoded At The Same Time"));
    // One per core at first, 1 up to twice the cores.
    QCOMPARE(box->value(), QueueDriver::defaultEncodeAtOnce());
    QCOMPARE(page.choices().encodeAtOnce, QueueDriver::defaultEncodeAtOnce());
    QCOMPARE(box->minimum(), 1);
    QCOMPARE(box->maximum(), 2 * QueueDriver::defaultEncodeAtOnce());

    QSignalSpy sent(&page, &SettingsPages::choicesChanged);
    box->setValue(box->maximum() + 5);
    QCOMPARE(page.choices().encodeAtOnce, box->maximum());
    box->setValue(1);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.last().first().value<EncodeChoices>().encodeAtOnce, 1);
}

void TestSettingsPages::everySettingHasItsControl()
{
    // Each row of the option table that the pages show is a control named
    // after it, with the row's hint, range and default; a change of the
    // control reaches the choices through the row. The others have none.
    using namespace EncodeOptionTable;
    SettingsPages page;
    for (const Setting &setting : settings()) {
        const QString name = QString::fromLatin1(setting.name);
        QWidget *control = page.findChild<QWidget *>(name);
        if (setting.place == Place::CommandLine || setting.place == Place::DetailsPanel) {
            QVERIFY2(!control, qPrintable(name));
            continue;
        }
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(page.control(setting.name), control);
        if (setting.hint)
            QCOMPARE(control->toolTip(), Hint::split(QString::fromLatin1(setting.hint)).shortPart);
        if (setting.kind == Kind::Check)
            QCOMPARE(control->isEnabled(), setting.enabled);
        if (!setting.get)
            continue;
        QCOMPARE(setting.get(page.choices()), setting.defaultValue);
        QVariant changed;
        switch (setting.kind) {
        case Kind::Check:
            changed = !setting.defaultValue.toBool();
            qobject_cast<QCheckBox *>(control)->setChecked(changed.toBool());
            break;
        case Kind::Choice: {
            auto *box = qobject_cast<QComboBox *>(control);
            QCOMPARE(box->count(), setting.choiceCaptions.size());
            changed = (setting.defaultValue.toInt() + 1) % box->count();
            box->setCurrentIndex(changed.toInt());
            break;
        }
        case Kind::Number: {
            auto *box = qobject_cast<QSpinBox *>(control);
            QCOMPARE(box->minimum(), int(setting.minimum));
            QCOMPARE(box->maximum(), int(setting.maximum));
            changed = setting.defaultValue.toInt() == box->minimum() ? box->maximum() : box->minimum();
            box->setValue(changed.toInt());
            break;
        }
        case Kind::Decimal: {
            auto *box = qobject_cast<QDoubleSpinBox *>(control);
            QCOMPARE(box->minimum(), setting.minimum);
            // Every value the encoder takes, 9.999 included.
            QCOMPARE(box->maximum(), setting.maximum);
            changed = setting.maximum;
            box->setValue(setting.maximum);
            break;
        }
        case Kind::Text:
            changed = QStringLiteral("{artist}/{title}");
            qobject_cast<QLineEdit *>(control)->setText(changed.toString());
            break;
        case Kind::Folder:
            changed = QStringLiteral("/music/mp3/");
            qobject_cast<BrowseEdit *>(control)->setText(changed.toString());
            break;
        }
        QCOMPARE(setting.get(page.choices()), changed);
    }
}

QTEST_MAIN(TestSettingsPages)
#include "tst_settingspages.moc"
