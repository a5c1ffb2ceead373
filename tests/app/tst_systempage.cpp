// The "System" page and the process priority: its controls, the
// "System Priority" handler with its question, and the real setter proved on
// a child process.

#include "ScriptedPrompt.h"
#include "app/SettingsPages.h"
#include "app/SystemPage.h"
#include "platform/SystemPriority.h"
#include "widgets/FileNameEdit.h"
#include "widgets/RadioGroup.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <unistd.h>

namespace {

struct Page
{
    ScriptedPrompt prompt;
    QList<PriorityClass> requested;
    SettingsPages pages;
    SystemPage *system = new SystemPage(&prompt, [this](PriorityClass c) { requested << c; });

    Page()
    {
        system->addTo(&pages);
        pages.show();
    }
};

QStringList itemsOf(const RadioGroup *group)
{
    QStringList items;
    for (int i = 0; i < group->count(); ++i)
        items << group->button(i)->text();
    return items;
}

} // namespace

class TestSystemPage : public QObject
{
    Q_OBJECT

private slots:
    void pageAndBladeEncBox();
    void userClicks_data();
    void userClicks();
    void changesBySettingRunTheHandler_data();
    void changesBySettingRunTheHandler();
    void realSetterOnChildProcess_data();
    void realSetterOnChildProcess();
};

void TestSystemPage::pageAndBladeEncBox()
{
    Page p;
    QTabWidget *tabs = p.pages.pgctrlSettings();
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("System"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Blade"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Run"));
    QCOMPARE(tabs->currentWidget(), p.pages.tbshtBlade());
    QCOMPARE(tabs->widget(0)->statusTip(), QStringLiteral("Settings For The Overall Application"));
    QCOMPARE(tabs->tabToolTip(0), QStringLiteral("Settings For The Overall Application"));

    RadioGroup *blade = p.pages.findChild<RadioGroup *>("rgrpPriority");
    QVERIFY(blade);
    QCOMPARE(blade->title(), QStringLiteral("Blade Priority"));
    QCOMPARE(itemsOf(blade), QStringList({"Highest", "Higher", "Normal", "Lower", "Lowest", "Idle"}));
    QCOMPARE(blade->itemIndex(), 4);
    QVERIFY(blade->button(4)->isChecked());
    QVERIFY(!blade->isEnabled());
    QCOMPARE(blade->toolTip(), QStringLiteral("Priority To Run BladeEnc With"));

    RadioGroup *system = p.pages.findChild<RadioGroup *>("rgrpSystemPriority");
    QVERIFY(system);
    QCOMPARE(system->title(), QStringLiteral("System Priority"));
    QCOMPARE(itemsOf(system), QStringList({"RealTime", "High", "Normal", "Low"}));
    QCOMPARE(system->itemIndex(), 2);
    QVERIFY(system->isEnabled());
    QCOMPARE(system->toolTip(), QStringLiteral("System Priority To Run BladeEnc With"));

    QCOMPARE(p.pages.findChild<QGroupBox *>("grpbxSettingsNote")->title(), QStringLiteral("Note:"));
    QLabel *note = p.pages.findChild<QLabel *>("lblOptionsNote");
    QCOMPARE(note->text(), QStringLiteral("Systems Settings take effect when using BladeEnc executable.\n\n"
                                          "Blade Settings take effect when using BladeEnc DLL."));
    QVERIFY(note->wordWrap());

    // "BladeEnc" stands in front of "DLL Info".
    QGroupBox *bladeEnc = p.pages.findChild<QGroupBox *>("grpbxProgramLoc");
    QCOMPARE(bladeEnc->title(), QStringLiteral("BladeEnc"));
    QCOMPARE(p.pages.belowPages()->itemAt(0)->widget(), bladeEnc);
    QCOMPARE(p.pages.belowPages()->itemAt(1)->widget(), p.pages.grpbxDLLInfo());
    QCOMPARE(p.pages.findChild<QLabel *>("lblBladeLoc")->text(), QStringLiteral("Location:"));
    auto *location = p.pages.findChild<FileNameEdit *>("fledtBladeEnc");
    QCOMPARE(location->text(), QStringLiteral("bladeEnc.exe"));
    QVERIFY(!location->isEnabled());
    QVERIFY(!location->browseButton()->isEnabled());
    QCOMPARE(location->toolTip(), QStringLiteral("Location Of BladeEnc"));
    QCOMPARE(location->filter(), QStringLiteral("Application Files (*.exe)"));
    QVERIFY(p.requested.isEmpty());
}

void TestSystemPage::userClicks_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QList<PriorityClass>>("requested");

    QTest::newRow("RealTime, Yes") << 0 << QList<bool>{true} << 0 << QList<PriorityClass>{PriorityClass::RealTime};
    QTest::newRow("RealTime, No") << 0 << QList<bool>{false} << 0 << QList<PriorityClass>{};
    QTest::newRow("High") << 1 << QList<bool>{} << 1 << QList<PriorityClass>{PriorityClass::High};
    QTest::newRow("Normal again") << 2 << QList<bool>{} << 2 << QList<PriorityClass>{};
    // "Low" asks for the idle class.
    QTest::newRow("Low") << 3 << QList<bool>{} << 3 << QList<PriorityClass>{PriorityClass::Idle};
}

void TestSystemPage::userClicks()
{
    QFETCH(int, item);
    QFETCH(QList<bool>, answers);
    QFETCH(int, shown);
    QFETCH(QList<PriorityClass>, requested);

    Page p;
    for (bool yes : answers)
        p.prompt.answer(yes);
    p.pages.pgctrlSettings()->setCurrentIndex(0);
    RadioGroup *group = p.system->rgrpSystemPriority();
    QVERIFY(QTest::qWaitForWindowExposed(&p.pages));
    group->button(item)->click();
    QCOMPARE(group->itemIndex(), shown);
    QVERIFY(group->button(shown)->isChecked());
    QCOMPARE(p.requested, requested);
    QCOMPARE(p.prompt.questions.size(), int(answers.size()));
    if (!answers.isEmpty()) {
        QCOMPARE(p.prompt.questions.first(), QStringLiteral("Using This Setting Will Slow Down The System! Continue?"));
        QCOMPARE(p.prompt.captions.first(), QStringLiteral("Confirm?"));
    }
    QCOMPARE(p.prompt.unexpectedQuestions, 0);
}

void TestSystemPage::changesBySettingRunTheHandler_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QList<PriorityClass>>("requested");
    QTest::newRow("Low") << 3 << 3 << QList<PriorityClass>{PriorityClass::Idle};
    QTest::newRow("beyond the last item") << 7 << 3 << QList<PriorityClass>{PriorityClass::Idle};
    QTest::newRow("below -1: no item, normal class") << -5 << -1 << QList<PriorityClass>{PriorityClass::Normal};
    QTest::newRow("unchanged") << 2 << 2 << QList<PriorityClass>{};
}

void TestSystemPage::changesBySettingRunTheHandler()
{
    QFETCH(int, set);
    QFETCH(int, shown);
    QFETCH(QList<PriorityClass>, requested);
    Page p;
    RadioGroup *group = p.system->rgrpSystemPriority();
    QSignalSpy clicks(group, &RadioGroup::Click);
    group->setProperty("ItemIndex", set);
    QCOMPARE(group->itemIndex(), shown);
    QCOMPARE(clicks.count(), requested.isEmpty() ? 0 : 1);
    QCOMPARE(p.requested, requested);
    for (int i = 0; i < group->count(); ++i)
        QCOMPARE(group->button(i)->isChecked(), i == shown);
}

void TestSystemPage::realSetterOnChildProcess_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("nice");
    QTest::newRow("RealTime") << 0 << -20;
    QTest::newRow("High") << 1 << -10;
    QTest::newRow("Normal") << 2 << 0;
    QTest::newRow("Low") << 3 << 19;
    QTest::newRow("none") << -1 << 0;
}

void TestSystemPage::realSetterOnChildProcess()
{
    QFETCH(int, item);
    QFETCH(int, nice);
    // Lowering a nice value takes privilege; a refused request is ignored, as
    // the child would show.
    if (nice < 7 && geteuid() != 0)
        QSKIP("raising a priority needs root");
    QProcess child;
    child.start(QCoreApplication::applicationDirPath() + "/priority_child", {QString::number(item)});
    QVERIFY2(child.waitForFinished(30000), qPrintable(child.errorString()));
    QCOMPARE(child.exitCode(), 0);
    const QString expected = QStringLiteral("main=%1 running=%1 later=%1\n").arg(nice);
    QCOMPARE(QString::fromLatin1(child.readAllStandardOutput()), expected);
}

QTEST_MAIN(TestSystemPage)
#include "tst_systempage.moc"
