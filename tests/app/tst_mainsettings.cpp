// The main window's settings kept between runs: what a first run writes,
// every stored property and the recent batch files brought back, the restore
// rules for stored texts, the "RealTime" question at start, and settings files
// that are damaged or cannot be written.

#include "ScriptedDialogHost.h"
#include "ScriptedPrompt.h"
#include "app/SystemPage.h"
#include "app/TMainForm.h"
#include "dialogs/MusicFileDialog.h"
#include "dialogs/TfrmVelAboutBox.h"
#include "queue/QueueDriver.h"
#include "settings/FavoriteFolders.h"
#include "settings/MainSettings.h"
#include "settings/RecentFiles.h"
#include "settings/SettingsLocation.h"
#include "tracks/TrackList.h"
#include "widgets/RadioGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMenu>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

const QStringList CheckBoxes = {"cbxFlagClearCopy",
                                "cbxFlagClearOrig",
                                "cbxFlagSetCopyRight",
                                "cbxFlagSetCRC",
                                "cbxFlagSetPrivate",
                                "cbxOptionDeleteAfter",
                                "cbxOptionDeletePermanently",
                                "cbxOptionMono",
                                "cbxOptionQuitBladeAfter",
                                "chbxCheckOverWrite",
                                "chbxHideEncoderWindow",
                                "chbxMinEncoderWin",
                                "chbxUseDLL"};

// The stored properties and their texts on a first run.
const QMap<QString, QString> FirstRunProperties = {
    {"cbxFlagClearCopy_Checked", "False"},
    {"cbxAlbumGain_Checked", "False"},
    {"cbxCoverFromFolder_Checked", "False"},
    {"cbxPrune_Checked", "False"},
    {"cbxExistingMp3_CurrentIndex", "0"},
    {"cbxFlagClearOrig_Checked", "False"},
    {"cbxFlagSetCopyRight_Checked", "False"},
    {"cbxFlagSetCRC_Checked", "False"},
    {"cbxFlagSetPrivate_Checked", "False"},
    {"cbxMP3BitRate_Text", ""},
    {"cbxQualityMode_CurrentIndex", "0"},
    {"cbxReplayGain_Checked", "False"},
    {"cbxStereoMode_CurrentIndex", "1"},
    {"cbxOptionDeleteAfter_Checked", "False"},
    {"cbxOptionDeletePermanently_Checked", "False"},
    {"cbxOptionMono_Checked", "False"},
    {"cbxOptionQuitBladeAfter_Checked", "True"},
    {"chbxCheckOverWrite_Checked", "False"},
    {"chbxHideEncoderWindow_Checked", "True"},
    {"chbxMinEncoderWin_Checked", "True"},
    {"chbxUseDLL_Checked", "True"},
    {"edtNamePattern_Text", ""},
    {"edtOutputFolder_Text", ""},
    {"rgrpPriority_ItemIndex", "4"},
    {"rgrpSystemPriority_ItemIndex", "2"},
    {"spnedtAbrBitRate_Value", "192"},
    {"spnedtVbrQuality_Value", "2"},
};

QString screenSuffix()
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    return QStringLiteral("(%1x%2)").arg(size.width()).arg(size.height());
}

// One run of the program: the window created, started with the settings at
// a location, shown, and closed. Questions and dialogs are answered by script;
// priority requests are recorded, never made.
struct Run
{
    ScriptedPrompt prompt;
    ScriptedDialogHost dialogs;
    QList<PriorityClass> priorities;
    std::unique_ptr<TMainForm> form;

    explicit Run(const SettingsLocation &location, const QList<bool> &answers = {})
    {
        for (bool yes : answers)
            prompt.answer(yes);
        form = std::make_unique<TMainForm>(&prompt, &dialogs);
        form->findChild<SystemPage *>()->setPrioritySetter([this](PriorityClass c) { priorities << c; });
        dialogs.enqueue([](QDialog *) { return int(QDialog::Accepted); }); // the about box
        form->StartProgram(location);
        form->show();
    }

    template <typename T>
    T *find(const QString &name)
    {
        return form->findChild<T *>(name);
    }
    QCheckBox *box(const QString &name) { return find<QCheckBox>(name); }
    QSpinBox *spin(const QString &name) { return find<QSpinBox>(name); }
    RadioGroup *group(const QString &name) { return find<RadioGroup>(name); }
    QComboBox *bitRate() { return find<QComboBox>("cbxMP3BitRate"); }

    bool close()
    {
        dialogs.enqueue([](QDialog *) { return int(QDialog::Accepted); }); // the about box again
        return form->close();
    }
};

class MainStore
{
public:
    explicit MainStore(const SettingsLocation &location) : m_path(location.registryKey(MainSettings::Key).location()) {}
    const QString &path() const { return m_path; }

    QMap<QString, QString> section(const QString &name = QStringLiteral("Marlisk")) const
    {
        QSettings settings(m_path, QSettings::IniFormat);
        settings.beginGroup(name);
        QMap<QString, QString> values;
        for (const QString &key : settings.childKeys())
            values.insert(key, settings.value(key).toString());
        return values;
    }
    QStringList subKeys() const
    {
        QSettings settings(m_path, QSettings::IniFormat);
        settings.beginGroup("Marlisk");
        return settings.childGroups();
    }
    void write(const QStringList &lines) const
    {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Marlisk]\n" + lines.join('\n').toUtf8() + '\n');
    }

private:
    QString m_path;
};

} // namespace

class TestMainSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void firstRunWritesDefaults();
    void everyPropertyComesBack();
    void recentFilesComeBack();
    void restoreRules_data();
    void restoreRules();
    void realTimeAnsweredNoIsAskedAgain();
    void closedWhileMinimisedStartsMinimised();
    void destroyedWithoutClosingSaves();
    void unusableSettingsFile_data();
    void unusableSettingsFile();
    void unwritableSettingsAreReported();
    void fileDialogStateStaysWithTheProgram();
    void addFilesDialogFoldersComeBack();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsLocation> m_location;
};

void TestMainSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_location = std::make_unique<SettingsLocation>(m_dir->filePath("marlisk"));
}

void TestMainSettings::firstRunWritesDefaults()
{
    const MainStore store(*m_location);
    {
        Run run(*m_location);
        QVERIFY(QTest::qWaitForWindowExposed(run.form.get()));
        QCOMPARE(run.group("rgrpSystemPriority")->itemIndex(), 2);
        QVERIFY(run.box("chbxUseDLL")->isChecked());
        QVERIFY(!QFile::exists(store.path())); // nothing is written before closing
        QVERIFY(run.close());
        QVERIFY(run.priorities.isEmpty());
        QVERIFY(run.prompt.questions.isEmpty());
        QVERIFY(run.prompt.errors.isEmpty());
    }

    const auto values = store.section();
    const QString suffix = screenSuffix();
    QMap<QString, QString> placement = values;
    for (auto it = FirstRunProperties.cbegin(); it != FirstRunProperties.cend(); ++it) {
        QVERIFY2(values.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(values.value(it.key()), it.value());
        placement.remove(it.key());
    }
    // "Encode At Once" starts at the number of cores.
    QCOMPARE(placement.take("spnedtEncodeAtOnce_Value"), QString::number(QueueDriver::defaultEncodeAtOnce()));
    QCOMPARE(placement.keys(), QStringList({"Flags", "FormVersion", "MinMaxPos", "MinMaxPos" + suffix, "NormPos",
                                            "NormPos" + suffix, "PixelsPerInch", "ShowCmd", "Visible"}));
    QCOMPARE(placement.value("FormVersion"), QStringLiteral("0"));
    QCOMPARE(placement.value("Flags"), QStringLiteral("0"));
    QCOMPARE(placement.value("ShowCmd"), QStringLiteral("1"));
    QCOMPARE(placement.value("Visible"), QStringLiteral("0"));
    QCOMPARE(placement.value("MinMaxPos"), QStringLiteral("-1,-1,-1,-1"));
    QCOMPARE(placement.value("NormPos"), placement.value("NormPos" + suffix));
    QCOMPARE(placement.value("NormPos").split(',').size(), 4);
    // No recent files: no sub-key.
    QCOMPARE(store.subKeys(), QStringList());
}

void TestMainSettings::everyPropertyComesBack()
{
    const int atOnce = QueueDriver::defaultEncodeAtOnce() == 1 ? 2 : 1;
    {
        Run run(*m_location);
        QVERIFY(QTest::qWaitForWindowExposed(run.form.get()));
        for (const QString &name : CheckBoxes)
            run.box(name)->setChecked(!run.box(name)->isChecked());
        run.bitRate()->setCurrentIndex(run.bitRate()->findText("192"));
        run.group("rgrpPriority")->setItemIndex(1);
        run.group("rgrpSystemPriority")->setItemIndex(1);
        run.spin("spnedtEncodeAtOnce")->setValue(atOnce);
        run.find<QComboBox>("cbxQualityMode")->setCurrentIndex(2);
        run.find<QDoubleSpinBox>("spnedtVbrQuality")->setValue(4.5);
        run.spin("spnedtAbrBitRate")->setValue(224);
        QCOMPARE(run.priorities, QList<PriorityClass>{PriorityClass::High});
        QVERIFY(run.close());
    }
    const auto values = MainStore(*m_location).section();
    QCOMPARE(values.value("cbxOptionMono_Checked"), QStringLiteral("True"));
    QCOMPARE(values.value("chbxUseDLL_Checked"), QStringLiteral("False"));
    QCOMPARE(values.value("cbxMP3BitRate_Text"), QStringLiteral("192"));
    QCOMPARE(values.value("rgrpPriority_ItemIndex"), QStringLiteral("1"));
    QCOMPARE(values.value("rgrpSystemPriority_ItemIndex"), QStringLiteral("1"));
    QCOMPARE(values.value("spnedtEncodeAtOnce_Value"), QString::number(atOnce));
    QCOMPARE(values.value("cbxQualityMode_CurrentIndex"), QStringLiteral("2"));
    QCOMPARE(values.value("spnedtVbrQuality_Value"), QStringLiteral("4.5"));
    QCOMPARE(values.value("spnedtAbrBitRate_Value"), QStringLiteral("224"));

    Run next(*m_location);
    QVERIFY(QTest::qWaitForWindowExposed(next.form.get()));
    for (const QString &name : CheckBoxes) {
        const bool designed = FirstRunProperties.value(name + "_Checked") == QLatin1String("True");
        QVERIFY2(next.box(name)->isChecked() != designed, qPrintable(name));
    }
    QCOMPARE(next.bitRate()->currentText(), QStringLiteral("192"));
    QCOMPARE(next.group("rgrpPriority")->itemIndex(), 1);
    QCOMPARE(next.group("rgrpSystemPriority")->itemIndex(), 1);
    QCOMPARE(next.spin("spnedtEncodeAtOnce")->value(), atOnce);
    QCOMPARE(next.find<QComboBox>("cbxQualityMode")->currentIndex(), 2);
    QCOMPARE(next.find<QDoubleSpinBox>("spnedtVbrQuality")->value(), 4.5);
    QCOMPARE(next.spin("spnedtAbrBitRate")->value(), 224);
    // A restored "High" sets the class at once, as a click would.
    QCOMPARE(next.priorities, QList<PriorityClass>{PriorityClass::High});
    QVERIFY(next.prompt.questions.isEmpty());
}

void TestMainSettings::recentFilesComeBack()
{
    QStringList opened;
    {
        Run run(*m_location);
        QVERIFY(QTest::qWaitForWindowExposed(run.form.get()));
        for (int i = 1; i <= 11; ++i) {
            opened << m_dir->filePath(QStringLiteral("batch %1.mkb").arg(i));
            run.form->LoadBatchFile(opened.last());
        }
        run.form->LoadBatchFile(opened.at(4)); // again: moves to the top
        QVERIFY(run.close());
    }
    QStringList expected = {opened.at(4)};
    for (int i = 10; expected.size() < 10; --i) {
        if (i != 4)
            expected << opened.at(i);
    }
    const MainStore store(*m_location);
    QCOMPARE(store.subKeys(), QStringList{"TMainForm.MRUManager"});
    const auto items = store.section("Marlisk/TMainForm.MRUManager");
    QCOMPARE(items.size(), 10);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(items.value(QStringLiteral("Item_%1").arg(i)), expected.at(i));

    Run next(*m_location);
    QVERIFY(QTest::qWaitForWindowExposed(next.form.get()));
    QCOMPARE(next.form->findChild<RecentFiles *>(QStringLiteral("MRUManager"))->paths(), expected);
    QMenu *menu = next.form->findChild<QMenu *>("FileRecentFiles");
    QCOMPARE(menu->actions().size(), 10);
    QVERIFY(menu->menuAction()->isEnabled());
}

void TestMainSettings::restoreRules_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("mono");
    QTest::addColumn<int>("systemPriority");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QList<PriorityClass>>("requested");
    QTest::addColumn<bool>("minimised");

    const QString v0 = "FormVersion=0";
    using L = QList<PriorityClass>;
    QTest::newRow("lower-case true") << QStringList{v0, "cbxOptionMono_Checked=true"} << QList<bool>{} << true << 2 << 0
                                     << L{} << false;
    QTest::newRow("a stored 1") << QStringList{v0, "cbxOptionMono_Checked=1"} << QList<bool>{} << false << 2 << 0 << L{}
                                << false;
    QTest::newRow("FormVersion -1") << QStringList{"FormVersion=-1", "cbxOptionMono_Checked=True",
                                                   "rgrpSystemPriority_ItemIndex=3", "ShowCmd=2"}
                                    << QList<bool>{} << false << 2 << 0 << L{} << false;
    QTest::newRow("priority empty is RealTime")
        << QStringList{v0, "rgrpSystemPriority_ItemIndex="} << QList<bool>{false} << false << 0 << 1 << L{} << false;
    QTest::newRow("priority word is RealTime")
        << QStringList{v0, "rgrpSystemPriority_ItemIndex=Low"} << QList<bool>{true} << false << 0 << 1
        << L{PriorityClass::RealTime} << false;
    QTest::newRow("priority 7 is Low") << QStringList{v0, "rgrpSystemPriority_ItemIndex=7"} << QList<bool>{} << false
                                       << 3 << 0 << L{PriorityClass::Idle} << false;
    QTest::newRow("priority -3 is none") << QStringList{v0, "rgrpSystemPriority_ItemIndex=-3"} << QList<bool>{} << false
                                         << -1 << 0 << L{PriorityClass::Normal} << false;
    QTest::newRow("minimised") << QStringList{v0, "ShowCmd=2"} << QList<bool>{} << false << 2 << 0 << L{} << true;
    QTest::newRow("no version") << QStringList{"cbxOptionMono_Checked=True"} << QList<bool>{} << true << 2 << 0 << L{}
                                << false;
}

void TestMainSettings::restoreRules()
{
    QFETCH(QStringList, stored);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, mono);
    QFETCH(int, systemPriority);
    QFETCH(int, questions);
    QFETCH(QList<PriorityClass>, requested);
    QFETCH(bool, minimised);

    const MainStore store(*m_location);
    // Another screen's position stays beside this screen's.
    stored << "NormPos(1x1)=\"1,2,3,4\"";
    store.write(stored);

    Run run(*m_location, answers);
    // Asked while the window is being shown, before anything else happens.
    QCOMPARE(run.prompt.questions.size(), questions);
    if (questions)
        QCOMPARE(run.prompt.captions.first(), QStringLiteral("Confirm?"));
    QCOMPARE(run.prompt.unexpectedQuestions, 0);
    QCOMPARE(run.box("cbxOptionMono")->isChecked(), mono);
    QCOMPARE(run.group("rgrpSystemPriority")->itemIndex(), systemPriority);
    QCOMPARE(run.priorities, requested);
    QTRY_COMPARE(bool(run.form->windowState() & Qt::WindowMinimized), minimised);

    QVERIFY(run.close());
    const auto values = store.section();
    QCOMPARE(values.value("FormVersion"), QStringLiteral("0"));
    QCOMPARE(values.value("ShowCmd"), minimised ? QStringLiteral("2") : QStringLiteral("1"));
    QCOMPARE(values.value("rgrpSystemPriority_ItemIndex"), QString::number(systemPriority));
    QCOMPARE(values.value("cbxOptionMono_Checked"), mono ? QStringLiteral("True") : QStringLiteral("False"));
    QCOMPARE(values.value("NormPos(1x1)"), QStringLiteral("1,2,3,4"));
    QVERIFY(values.contains("NormPos" + screenSuffix()));
}

void TestMainSettings::realTimeAnsweredNoIsAskedAgain()
{
    {
        Run run(*m_location);
        QVERIFY(QTest::qWaitForWindowExposed(run.form.get()));
        run.prompt.answerNo();
        run.group("rgrpSystemPriority")->button(0)->click();
        QCOMPARE(run.prompt.questions,
                 QStringList{QStringLiteral("Using This Setting Will Slow Down The System! Continue?")});
        QCOMPARE(run.group("rgrpSystemPriority")->itemIndex(), 0);
        QVERIFY(run.priorities.isEmpty());
        QVERIFY(run.close());
    }
    QCOMPARE(MainStore(*m_location).section().value("rgrpSystemPriority_ItemIndex"), QStringLiteral("0"));

    // The next start asks again while the window is shown; Yes sets the class.
    Run next(*m_location, {true});
    QCOMPARE(next.prompt.questions.size(), 1);
    QCOMPARE(next.priorities, QList<PriorityClass>{PriorityClass::RealTime});
}

void TestMainSettings::closedWhileMinimisedStartsMinimised()
{
    {
        Run run(*m_location);
        QVERIFY(QTest::qWaitForWindowExposed(run.form.get()));
        run.form->showMinimized();
        QTRY_VERIFY(run.form->isMinimized());
        QVERIFY(run.close());
    }
    QCOMPARE(MainStore(*m_location).section().value("ShowCmd"), QStringLiteral("2"));
    Run next(*m_location);
    QTRY_VERIFY(next.form->windowState() & Qt::WindowMinimized);
}

void TestMainSettings::destroyedWithoutClosingSaves()
{
    {
        Run run(*m_location);
        QVERIFY(QTest::qWaitForWindowExposed(run.form.get()));
        run.box("cbxOptionMono")->setChecked(true);
    }
    const auto values = MainStore(*m_location).section();
    QCOMPARE(values.value("Visible"), QStringLiteral("1"));
    QCOMPARE(values.value("cbxOptionMono_Checked"), QStringLiteral("True"));

    // Never shown: never restored, so never saved.
    QFile::remove(MainStore(*m_location).path());
    {
        ScriptedPrompt prompt;
        ScriptedDialogHost dialogs;
        TMainForm form(&prompt, &dialogs);
        form.StartProgram(*m_location);
    }
    QVERIFY(!QFile::exists(MainStore(*m_location).path()));
}

void TestMainSettings::unusableSettingsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("binary") << "binary";
    QTest::newRow("huge") << "huge";
    QTest::newRow("folder") << "folder";
}

void TestMainSettings::unusableSettingsFile()
{
    QFETCH(QString, kind);
    const MainStore store(*m_location);
    QDir().mkpath(QFileInfo(store.path()).absolutePath());
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(store.path()));
    } else {
        QFile file(store.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray junk;
        for (int i = 0; i < (kind == "huge" ? 3 * 1024 * 1024 : 5000); ++i)
            junk.append(char((i * 131 + 7) & 0xff));
        if (kind == "huge")
            junk.prepend("[Marlisk]\ncbxOptionMono_Checked=True\n");
        file.write(junk);
    }

    Run run(*m_location);
    QVERIFY(QTest::qWaitForWindowExposed(run.form.get()));
    QVERIFY(!run.box("cbxOptionMono")->isChecked());
    QCOMPARE(run.group("rgrpSystemPriority")->itemIndex(), 2);
    QVERIFY(run.prompt.questions.isEmpty());
    QVERIFY(run.prompt.errors.isEmpty());
    QVERIFY(run.close());

    if (kind == "folder") {
        // Nothing can be written there; the window closes all the same.
        QCOMPARE(run.prompt.errors, QStringList{QStringLiteral("Unable to write to %1").arg(store.path())});
    } else {
        // A good file takes the damaged one's place.
        QVERIFY(run.prompt.errors.isEmpty());
        QCOMPARE(store.section().value("FormVersion"), QStringLiteral("0"));
        QCOMPARE(store.section().value("cbxOptionMono_Checked"), QStringLiteral("False"));
    }
    QVERIFY(run.form->isHidden());
    QCOMPARE(run.dialogs.classes.count("TfrmVelAboutBox"), 2);
}

void TestMainSettings::unwritableSettingsAreReported()
{
    // The folder of the settings is taken by a file.
    QDir().mkpath(m_location->folder());
    QFile blocker(m_location->folder() + "/registry");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Run run(*m_location);
    QVERIFY(QTest::qWaitForWindowExposed(run.form.get()));
    QVERIFY(run.prompt.errors.isEmpty());
    QVERIFY(run.close());
    QCOMPARE(run.prompt.errors,
             QStringList{QStringLiteral("Unable to write to %1").arg(MainStore(*m_location).path())});
    // The about box still comes, and the window closes; the destruction does not try again.
    QCOMPARE(run.dialogs.classes.count("TfrmVelAboutBox"), 2);
    QVERIFY(run.form->isHidden());
    run.form.reset();
    QCOMPARE(run.prompt.errors.size(), 1);
}

// Qt's file dialog keeps its history in a store of its own ("QtProject"):
// once the program has started, that store is in the program's folder.
void TestMainSettings::fileDialogStateStaysWithTheProgram()
{
    // Later tests of this program write theirs where Qt puts it by default.
    const auto restore = qScopeGuard([] {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope,
                               QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    });
    {
        Run run(*m_location);
        QCOMPARE(QFileInfo(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName()).absolutePath(),
                 QFileInfo(m_location->folder()).absoluteFilePath());
        {
            FavoriteFolders favorites;
            MusicFileDialog dialog(&favorites);
            dialog.setDirectory(m_dir->path());
        }
        QVERIFY(QFile::exists(m_location->folder() + QStringLiteral("/QtProject.conf")));
        QVERIFY(run.close());
    }
}

// The add-files dialog opens in the next run where files were last added
// from, with the favourites of the last run; a window never started keeps none.
void TestMainSettings::addFilesDialogFoldersComeBack()
{
    QDir root(m_dir->path());
    QVERIFY(root.mkpath("music") && root.mkpath("favourite"));
    const QString music = QDir::cleanPath(root.filePath("music"));
    const QString favourite = QDir::cleanPath(root.filePath("favourite"));
    {
        QFile take(music + "/take.wav");
        QVERIFY(take.open(QIODevice::WriteOnly));
        take.write(QByteArray("RIFF\x04\0\0\0WAVE", 12));
    }
    {
        Run run(*m_location);
        run.dialogs.enqueue([&](QDialog *dialog) {
            auto *chooser = qobject_cast<MusicFileDialog *>(dialog);
            if (!chooser)
                return int(QDialog::Rejected);
            chooser->setDirectory(favourite);
            QTest::mouseClick(chooser->addFavoriteButton(), Qt::LeftButton);
            return ScriptedDialogHost::chooseFile(music + "/take.wav")(dialog);
        });
        run.form->findChild<QAction *>("tbbtnFilesAdd")->trigger();
        QCOMPARE(run.form->Holding()->count(), 1);
        run.prompt.answerNo(); // the track added is not saved in a batch file
        QVERIFY(run.close());
        QVERIFY(run.prompt.errors.isEmpty());
    }
    const auto opened = [&](Run &run) {
        QString folder;
        QStringList favourites;
        run.dialogs.enqueue([&](QDialog *dialog) {
            if (auto *chooser = qobject_cast<MusicFileDialog *>(dialog)) {
                folder = QDir::cleanPath(chooser->directory().absolutePath());
                for (int i = 0; i < chooser->favoritesBox()->count(); ++i)
                    favourites << chooser->favoritesBox()->itemText(i);
            }
            return int(QDialog::Rejected);
        });
        run.form->findChild<QAction *>("tbbtnFilesAdd")->trigger();
        return std::pair(folder, favourites);
    };
    {
        Run run(*m_location);
        const auto [folder, favourites] = opened(run);
        QCOMPARE(folder, music);
        QCOMPARE(favourites, QStringList{favourite});
        QVERIFY(run.close());
        QVERIFY(run.prompt.questions.isEmpty());
    }
    // A window that was never started keeps nothing: its dialog has no favourites.
    ScriptedPrompt prompt;
    ScriptedDialogHost dialogs;
    TMainForm form(&prompt, &dialogs);
    int favourites = -1;
    dialogs.enqueue([&](QDialog *dialog) {
        if (auto *chooser = qobject_cast<MusicFileDialog *>(dialog))
            favourites = chooser->favoritesBox()->count();
        return int(QDialog::Rejected);
    });
    form.findChild<QAction *>("tbbtnFilesAdd")->trigger();
    QCOMPARE(favourites, 0);
}

QTEST_MAIN(TestMainSettings)
#include "tst_mainsettings.moc"
