// The information windows: the about box with its fields and focus rules,
// the quick-information window with its notes, its start-up setting and its
// kept placement, and when the main window shows each of them.

#include "ScriptedDialogHost.h"
#include "ScriptedPrompt.h"
#include "app/SystemPage.h"
#include "app/TMainForm.h"
#include "dialogs/TfrmQuickInfo.h"
#include "dialogs/TfrmVelAboutBox.h"
#include "settings/SettingsLocation.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The quick-information windows that exist now: windows of their own, owned
// by the main window that opened them.
std::vector<TfrmQuickInfo *> quickInfoWindows()
{
    std::vector<TfrmQuickInfo *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *info = qobject_cast<TfrmQuickInfo *>(widget))
            windows.push_back(info);
    return windows;
}

// The start of the program with scripted answers: the window, the about box
// answered by `about` (accepted when none), the quick notes, then the window
// shown. Priority requests are recorded, never made.
struct Program
{
    ScriptedPrompt prompt;
    ScriptedDialogHost dialogs;
    std::unique_ptr<TMainForm> form;

    Program(const SettingsLocation &location, ScriptedDialogHost::Answer about = {})
    {
        form = std::make_unique<TMainForm>(&prompt, &dialogs);
        form->findChild<SystemPage *>()->setPrioritySetter([](PriorityClass) {});
        dialogs.enqueue(about ? about : [](QDialog *) { return int(QDialog::Accepted); });
        form->StartProgram(location);
        form->show();
    }
    ~Program()
    {
        if (form && form->isVisible()) {
            dialogs.enqueue([](QDialog *) { return int(QDialog::Accepted); });
            form->close();
        }
    }
    int aboutBoxes() const { return int(dialogs.classes.count("TfrmVelAboutBox")); }
    std::vector<TfrmQuickInfo *> visibleQuickInfos() const
    {
        std::vector<TfrmQuickInfo *> shown;
        for (TfrmQuickInfo *info : quickInfoWindows())
            if (info->isVisible())
                shown.push_back(info);
        return shown;
    }
};

QString labelText(QWidget *window, const char *name)
{
    auto *label = window->findChild<QLabel *>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

QString profileValue(const SettingsLocation &location, const QString &name)
{
    QSettings settings(location.profileFile().location(), QSettings::IniFormat);
    return settings.value("TfrmQuickInfo/" + name).toString();
}

QString showAtStartupStored(const SettingsLocation &location)
{
    QSettings settings(location.registryKey("\\Software\\Ostrafin\\Marlisk").location(), QSettings::IniFormat);
    return settings.value("QuickInfo/ShowAtStartup").toString();
}

} // namespace

class TestInfoWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void startShowsAboutBoxThenNotes();
    void aboutBoxAsTheMainWindowFillsIt();
    void aboutBoxOwnValues();
    void aboutBoxFromHelpAndOnClosing();
    void notesWindow();
    void switchedOffAtStartup();
    void startupSettingNotANumber();
    void notesWindowPlacementIsKept();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsLocation> m_location;
};

void TestInfoWindows::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_location = std::make_unique<SettingsLocation>(m_dir->filePath("marlisk"));
}

void TestInfoWindows::startShowsAboutBoxThenNotes()
{
    bool windowShownBefore = true;
    size_t notesBefore = 1;
    TMainForm *form = nullptr;
    Program program(*m_location, [&](QDialog *dialog) {
        form = qobject_cast<TMainForm *>(dialog->parentWidget());
        windowShownBefore = form && form->isVisible();
        notesBefore = form ? quickInfoWindows().size() : 99;
        return int(QDialog::Accepted);
    });
    QVERIFY(form);
    QVERIFY(!windowShownBefore); // the about box comes before the window
    QCOMPARE(notesBefore, size_t(0));
    QCOMPARE(program.aboutBoxes(), 1);

    // First run: the notes follow, with "Show At Startup" checked.
    const auto shown = program.visibleQuickInfos();
    QCOMPARE(shown.size(), size_t(1));
    QVERIFY(shown.front()->chbxShowAtStartup()->isChecked());
    QVERIFY(program.form->isVisible());
    QCOMPARE(program.dialogs.unexpectedDialogs, 0);
}

void TestInfoWindows::aboutBoxAsTheMainWindowFillsIt()
{
    QStringList failures;
    auto check = [&](bool ok, const QString &what) {
        if (!ok)
            failures << what;
    };
    Program program(*m_location, [&](QDialog *dialog) {
        auto *box = qobject_cast<TfrmVelAboutBox *>(dialog);
        if (!box)
            return int(QDialog::Rejected);
        box->show();
        check(QTest::qWaitForWindowActive(box), "not active");
        check(box->windowTitle() == "About Box For Marlisk", "caption " + box->windowTitle());
        check(labelText(box, "lblTitle1") == "Title:", "Title:");
        check(labelText(box, "lblTitle") == "Marlisk", "title " + labelText(box, "lblTitle"));
        check(labelText(box, "lblAuthor1") == "Author:", "Author:");
        check(labelText(box, "lblAuthor") == "The Marlisk Team", "author");
        check(labelText(box, "lblCopyright1") == "(C)", "(C)");
        check(labelText(box, "lblCopyright") == "1999", "copyright");
        check(labelText(box, "lblCompany") == "Ostrafin", "company");
        check(labelText(box, "lblAddressStreet1") == "Ostrafin", "street 1");
        for (const char *name :
             {"lblAddressStreet2", "lblAddressCity", "lblAddressState", "lblAddressPostalCode", "lblAddressCountry"})
            check(!labelText(box, name).isEmpty() && labelText(box, name) != "<none>", name);
        check(box->findChild<QGroupBox *>("grpAddress")->title() == "Address", "Address");
        check(box->memoDescription()->toPlainText() ==
                  "This application is designed to be a front-end for the blade encoder DLL for MP3's! It supports "
                  "encoding of both WAV and AIF files, drag and drop, directory searching, and much more.",
              "description " + box->memoDescription()->toPlainText());
        check(box->memoDescription()->isReadOnly(), "memo writable");
        check(box->width() >= 336, "too narrow");
        // The description area holds its whole text and hardly more: no
        // scrolling, and less than a line's height of empty room below it.
        QPlainTextEdit *memo = box->memoDescription();
        const qreal lines = memo->document()->documentLayout()->documentSize().height();
        const int textHeight = int(lines * memo->fontMetrics().lineSpacing());
        check(memo->verticalScrollBar()->maximum() == 0, "description scrolls");
        check(memo->viewport()->height() - textHeight < memo->fontMetrics().lineSpacing(),
              QStringLiteral("%1 px of description area for %2 px of text")
                  .arg(memo->viewport()->height())
                  .arg(textHeight));
        // 32 x 32 on the screen, drawn in the screen's own pixels.
        const QLabel *image = box->findChild<QLabel *>("imageAbout");
        check(image->pixmap().deviceIndependentSize() == QSizeF(32, 32), "picture");
        check(image->pixmap().devicePixelRatio() == image->devicePixelRatioF(), "picture's pixel ratio");
        check(box->btnOk()->text() == "&Ok", "Ok caption");

        // The focus stays on "&Ok", also after a click into the description;
        // Enter then closes the box.
        check(QApplication::focusWidget() == box->btnOk(), "focus at start");
        QTest::mouseClick(box->memoDescription()->viewport(), Qt::LeftButton);
        check(QApplication::focusWidget() == box->btnOk(), "focus after click");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        check(!box->isVisible(), "Enter did not close");
        return box->result();
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join("; ")));
    QCOMPARE(program.aboutBoxes(), 1);
}

void TestInfoWindows::aboutBoxOwnValues()
{
    TfrmVelAboutBox box;
    QCOMPARE(box.Title, QStringLiteral("AboutBox"));
    QCOMPARE(box.Company, QStringLiteral("Ostrafin"));
    QCOMPARE(box.Copyright, QStringLiteral("1999"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.windowTitle(), QStringLiteral("About Box For AboutBox"));
    QCOMPARE(box.memoDescription()->toPlainText(), QStringLiteral("A General AboutBox To Use In Any Application!"));
    // Fields set later reach the controls at the next showing; the
    // description is the memo's one line.
    box.hide();
    box.Title = "Other";
    box.Description = "One\nTwo";
    box.show();
    QCOMPARE(labelText(&box, "lblTitle"), QStringLiteral("Other"));
    QCOMPARE(box.memoDescription()->toPlainText(), QStringLiteral("One\nTwo"));
    // The Ok button closes it.
    box.btnOk()->click();
    QVERIFY(!box.isVisible());
    QCOMPARE(box.result(), int(QDialog::Accepted));
}

void TestInfoWindows::aboutBoxFromHelpAndOnClosing()
{
    Program program(*m_location);
    QCOMPARE(program.aboutBoxes(), 1);
    program.dialogs.enqueue([](QDialog *) { return int(QDialog::Rejected); });
    program.form->findChild<QAction *>("HelpAboutItem")->trigger();
    QCOMPARE(program.aboutBoxes(), 2);
    // Closing the program shows it once more; however it was closed.
    program.dialogs.enqueue([](QDialog *) { return int(QDialog::Rejected); });
    QVERIFY(program.form->close());
    QCOMPARE(program.aboutBoxes(), 3);
    QCOMPARE(program.dialogs.unexpectedDialogs, 0);
    QVERIFY(program.prompt.errors.isEmpty());
}

void TestInfoWindows::notesWindow()
{
    TfrmQuickInfo info(*m_location);
    QCOMPARE(info.windowTitle(), QStringLiteral("Quick Information"));
    QVERIFY(info.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(info.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
    QVERIFY(!info.isModal());
    QCOMPARE(info.btnDone()->text(), QStringLiteral("Done"));
    QCOMPARE(info.chbxShowAtStartup()->text(), QStringLiteral("Show At Startup"));

    const QStringList lines = info.Label1()->text().split('\n');
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines.at(0), QStringLiteral("Some Quick Notes:"));
    QCOMPARE(lines.at(2), QStringLiteral("     - Pick a directory and then hit the search button to find all WAVE "));
    QCOMPARE(lines.at(7), QStringLiteral(" - To Reset to all of bladeEnc default hit the Reset button"));
    const QList<int> leading = {0, 2, 5, 10, 5, 5, 1, 1};
    for (int i = 0; i < 8; ++i) {
        int blanks = 0;
        while (lines.at(i).at(blanks) == ' ')
            ++blanks;
        QCOMPARE(blanks, leading.at(i));
    }
    QCOMPARE(lines.at(3).trimmed(), QStringLiteral("files in that directory or below (with the recursive option)"));
    QCOMPARE(lines.at(6).trimmed(), QStringLiteral("- To Clear the List hit the Clear List button"));

    info.show();
    QVERIFY(QTest::qWaitForWindowActive(&info));
    QCOMPARE(QApplication::focusWidget(), info.btnDone());
    QVERIFY(info.width() >= 350 && info.height() >= 168);
    info.btnDone()->click();
    QVERIFY(!info.isVisible());
}

void TestInfoWindows::switchedOffAtStartup()
{
    {
        Program first(*m_location);
        const auto shown = first.visibleQuickInfos();
        QCOMPARE(shown.size(), size_t(1));
        shown.front()->chbxShowAtStartup()->click();
        // Stored at once.
        QCOMPARE(showAtStartupStored(*m_location), QStringLiteral("0"));
    }

    Program next(*m_location);
    QCOMPARE(next.aboutBoxes(), 1);
    QVERIFY(quickInfoWindows().empty());
    // The info button still opens the notes, with the box unchecked; each
    // press opens another window.
    QToolButton *info = next.form->findChild<QToolButton *>(QStringLiteral("popbtnInfo"));
    QCOMPARE(info->toolTip(), QStringLiteral("About Marlisk"));
    info->click();
    info->click();
    const auto shown = next.visibleQuickInfos();
    QCOMPARE(shown.size(), size_t(2));
    QVERIFY(shown.at(0) != shown.at(1));
    QVERIFY(!shown.at(0)->chbxShowAtStartup()->isChecked());
    QVERIFY(!shown.at(1)->chbxShowAtStartup()->isChecked());

    // Checked again: the next start shows the notes.
    shown.at(1)->chbxShowAtStartup()->click();
    QCOMPARE(showAtStartupStored(*m_location), QStringLiteral("1"));
}

void TestInfoWindows::startupSettingNotANumber()
{
    const QString path = m_location->registryKey("\\Software\\Ostrafin\\Marlisk").location();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[QuickInfo]\nShowAtStartup=never\n");
    file.close();

    Program program(*m_location);
    const auto shown = program.visibleQuickInfos();
    QCOMPARE(shown.size(), size_t(1));
    QVERIFY(shown.front()->chbxShowAtStartup()->isChecked());
}

void TestInfoWindows::notesWindowPlacementIsKept()
{
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    {
        Program first(*m_location);
        TfrmQuickInfo *info = first.visibleQuickInfos().front();
        QVERIFY(QTest::qWaitForWindowExposed(info));
        // The first time at the centre of the desktop.
        QVERIFY((info->frameGeometry().center() - desktop.center()).manhattanLength() <= 2);
        info->move(30, 40);
        QTRY_COMPARE(info->frameGeometry().topLeft(), QPoint(30, 40));
        info->btnDone()->click();
        QCOMPARE(profileValue(*m_location, "Visible"), QStringLiteral("0"));
        QVERIFY(profileValue(*m_location, "NormPos").startsWith("30,40,"));

        // One still open when the program ends is saved as visible.
        first.form->findChild<QToolButton *>(QStringLiteral("popbtnInfo"))->click();
        TfrmQuickInfo *second = first.visibleQuickInfos().front();
        QCOMPARE(second->frameGeometry().topLeft(), QPoint(30, 40));
        second->move(50, 60);
        QTRY_COMPARE(second->frameGeometry().topLeft(), QPoint(50, 60));
        // Closing the main window ends the program: the open notes go with
        // it, before the application's quit could close them.
        first.dialogs.enqueue([](QDialog *) { return int(QDialog::Accepted); });
        QVERIFY(first.form->close());
        QVERIFY(quickInfoWindows().empty());
        QCOMPARE(profileValue(*m_location, "Visible"), QStringLiteral("1"));
    }
    QVERIFY(profileValue(*m_location, "NormPos").startsWith("50,60,"));
    QVERIFY(QFile::exists(m_location->folder() + "/tst_infowindows.INI"));

    Program next(*m_location);
    TfrmQuickInfo *info = next.visibleQuickInfos().front();
    QCOMPARE(info->frameGeometry().topLeft(), QPoint(50, 60));
}

QTEST_MAIN(TestInfoWindows)
#include "tst_infowindows.moc"
