#include "FakeLibrary.h"
#include "ScriptedDialogHost.h"
#include "ScriptedPrompt.h"
#include "TestAudio.h"
#include "TestFolders.h"
#include "app/DoneOutcomeDelegate.h"
#include "app/QueueProgressDelegate.h"
#include "app/TMainForm.h"
#include "app/TrackListView.h"
#include "dialogs/RunPreviewDialog.h"
#include "queue/QueueDriver.h"
#include "tracks/TfileInfo.h"
#include "tracks/TrackList.h"
#include "tracks/TrackLists.h"
#include "widgets/BrowseEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sndfile.h>

namespace {

constexpr int EncodeTimeout = 60000;

void setEncodeAtOnce(TMainForm &form, int count)
{
    auto *box = form.findChild<QSpinBox *>(QStringLiteral("spnedtEncodeAtOnce"));
    QVERIFY(box);
    box->setValue(count);
}

QString findVersionText(TMainForm &form)
{
    auto *label = form.findChild<QLabel *>(QStringLiteral("stxtDLLVersion"));
    return label ? label->text() : QStringLiteral("<missing>");
}

// The window's controls, found by their object names.
template <typename T>
T *control(TMainForm &form, const char *name)
{
    T *found = form.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control named %s", name);
    return found;
}

QString statusText(TMainForm &form)
{
    return control<QLabel>(form, "StatusBarPanel0")->text();
}

QProgressBar *statusGauge(TMainForm &form)
{
    return control<QProgressBar>(form, "StatusBarPanel1");
}

void trigger(TMainForm &form, const char *action)
{
    control<QAction>(form, action)->trigger();
}

} // namespace

class TestEncodeWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void encodesDroppedFilesFromTheButtons();
    void runChoicesPlaceTheMp3s();
    void previewIsTheRun_data();
    void previewIsTheRun();
    void updateRunPrunesTheMirror();
    void previewOpensWideEnough_data();
    void previewOpensWideEnough();
    void doneShowsEachOutcome();
    void cancelStopsAfterCurrentTrack();
    void closingDuringEncodeStopsIt();
    void parallelRunShowsItsProgress();
    void queuePercentStaysInView_data();
    void queuePercentStaysInView();
    void qualityChoiceReachesDriverAndDetails();

private:
    QString tone(const QString &name, int format, int rate, int channels, double seconds);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Inputs deleted after their encode go to this Trash, not the user's.
    std::unique_ptr<TestFolders::TrashHome> m_home;
};

void TestEncodeWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The last one puts HOME back first, so this one keeps it to put back.
    m_home.reset();
    m_home = std::make_unique<TestFolders::TrashHome>();
    QVERIFY(m_home->isValid());
}

QString TestEncodeWindow::tone(const QString &name, int format, int rate, int channels, double seconds)
{
    const QString path = m_dir->filePath(name);
    if (!TestAudio::writeTone(path, format, rate, channels, seconds, 440.0))
        return QString();
    return path;
}

void TestEncodeWindow::encodesDroppedFilesFromTheButtons()
{
    const QString a = tone("A.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 2.0);
    const QString b = tone("b.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 48000, 1, 1.0);
    QVERIFY(!a.isEmpty() && !b.isEmpty());

    ScriptedPrompt prompt;
    TMainForm form(&prompt);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(findVersionText(form), QStringLiteral("N/A"));

    // One track at a time: the status bar reads exactly as it always did.
    setEncodeAtOnce(form, 1);
    form.mdDropFilesFilesDroped({b, a});
    QCOMPARE(form.Holding()->count(), 2);

    // The window keeps handling events while the worker encodes.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);

    QStringList statusTexts;
    QList<int> gauge;
    QObject::connect(statusGauge(form), &QProgressBar::valueChanged, [&](int value) {
        gauge << value;
        statusTexts << statusText(form);
    });

    prompt.answerYes();
    trigger(form, "tbbtnStartEncode");
    QCOMPARE(prompt.captions, QStringList({"Confirm"}));
    QCOMPARE(prompt.questions, QStringList({"Would You Like To Add All Of The Files In The Holding Queue?"}));
    QVERIFY(form.Holding()->isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(form.Done()->count(), 2, EncodeTimeout);
    QVERIFY(form.Queue()->isEmpty());
    QVERIFY(prompt.errors.isEmpty());
    QVERIFY(ticks > 0);

    // Holding's order: A.wav first.
    QVERIFY(!statusTexts.isEmpty());
    QCOMPARE(statusTexts.first(), QStringLiteral("Encoding: ") + a);
    QVERIFY(statusTexts.contains(QStringLiteral("Encoding: ") + b));
    // Once the run is over the status bar sums it up; "Encoding" never stays.
    QVERIFY2(statusText(form).startsWith(QStringLiteral("Done: 2 encoded in ")), qPrintable(statusText(form)));
    // A hint covers it for a while; where there is none it shows again.
    const QString summary = statusText(form);
    form.ShowHint(QStringLiteral("Add A File To The Holding List"));
    QCOMPARE(statusText(form), QStringLiteral("Add A File To The Holding List"));
    form.ShowHint(QString());
    QCOMPARE(statusText(form), summary);
    QVERIFY(gauge.contains(100));
    QCOMPARE(statusGauge(form)->value(), 0);

    for (int i = 0; i < 2; ++i) {
        const TfileInfo *track = form.Done()->at(i);
        QVERIFY(!track->Encoding);
        QVERIFY(track->EncodeStarted);
        QVERIFY(!track->StartTime().isEmpty());
        QVERIFY(!track->EndTime().isEmpty());
    }

    const TestAudio::Mp3Info mp3a = TestAudio::decodeMp3(m_dir->filePath("A.mp3"));
    QVERIFY2(mp3a.ok, qPrintable(mp3a.error));
    QCOMPARE(mp3a.rate, 44100L);
    QCOMPARE(mp3a.channels, 2);
    QVERIFY(qAbs(mp3a.seconds() - 2.0) < 2 * 1152.0 / 44100);
    QVERIFY(TestAudio::toneShare(mp3a.samples, 2, 0, mp3a.rate, 440.0) > 0.8);

    const TestAudio::Mp3Info mp3b = TestAudio::decodeMp3(m_dir->filePath("b.mp3"));
    QVERIFY2(mp3b.ok, qPrintable(mp3b.error));
    QCOMPARE(mp3b.rate, 48000L);
    QCOMPARE(mp3b.channels, 1);
    QVERIFY(TestAudio::toneShare(mp3b.samples, 1, 0, mp3b.rate, 440.0) > 0.8);

    // The inputs stay: "Delete Wave After Encode" is off by default.
    QVERIFY(QFileInfo::exists(a));
    QVERIFY(QFileInfo::exists(b));

    // Nothing refreshed the version box during the run; a change of "Use DLL"
    // (as a settings restore makes it) shows the version the last worker read.
    QCOMPARE(findVersionText(form), QStringLiteral("N/A"));
    auto *useDLL = form.findChild<QCheckBox *>(QStringLiteral("chbxUseDLL"));
    QVERIFY(useDLL);
    useDLL->setChecked(false);
    QCOMPARE(findVersionText(form), QStringLiteral("N/A"));
    useDLL->setChecked(true);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$")).match(findVersionText(form)).hasMatch(),
             qPrintable(findVersionText(form)));
}

void TestEncodeWindow::runChoicesPlaceTheMp3s()
{
    // A dropped folder's tracks keep their tree below the run's output
    // folder; a track given its own MP3 folder keeps it; the pattern names
    // the tracks whose MP3 name is their input's, not one the user typed.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Music/a")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("out")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("own")));
    QVERIFY(!tone("Music/a/x.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0.3).isEmpty());
    QVERIFY(!tone("Music/y.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0.3).isEmpty());
    const QString single = tone("z.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0.3);
    const QString named = tone("w.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0.3);
    QVERIFY(!single.isEmpty() && !named.isEmpty());

    ScriptedPrompt prompt;
    TMainForm form(&prompt);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    setEncodeAtOnce(form, 1);
    control<BrowseEdit>(form, "edtOutputFolder")->setText(m_dir->filePath(QStringLiteral("out")));
    form.mdDropFilesFilesDroped({m_dir->filePath(QStringLiteral("Music")), single, named});
    QCOMPARE(form.Holding()->count(), 4);
    const auto holding = [&form](const QString &input) {
        for (int i = 0; i < form.Holding()->count(); ++i) {
            if (form.Holding()->at(i)->inputPath() == input)
                return form.Holding()->at(i);
        }
        return static_cast<TfileInfo *>(nullptr);
    };
    QVERIFY(holding(single) && holding(named));
    holding(single)->OutputPathName = m_dir->filePath(QStringLiteral("own")) + QLatin1Char('/');
    holding(named)->setOutputFileName(QStringLiteral("typed.mp3"));
    prompt.answerYes();
    trigger(form, "tbbtnStartEncode");
    QTRY_VERIFY2_WITH_TIMEOUT(form.Done()->count() == 4 || !prompt.errors.isEmpty(),
                              qPrintable(QString::number(form.Queue()->count())), EncodeTimeout);
    QVERIFY2(prompt.errors.isEmpty(), qPrintable(prompt.errors.join(QLatin1Char('\n'))));
    for (const char *mp3 : {"out/Music/a/x.mp3", "out/Music/y.mp3", "own/z.mp3", "out/typed.mp3"})
        QVERIFY2(QFileInfo::exists(m_dir->filePath(QLatin1String(mp3))), mp3);

    // The pattern names from the tags (none here: the file's name stands in
    // for the title) below the output folder; a typed name stays.
    control<QLineEdit>(form, "edtNamePattern")->setText(QStringLiteral("{title} (p)"));
    form.mdDropFilesFilesDroped({m_dir->filePath(QStringLiteral("Music/y.wav")), named});
    QVERIFY(holding(named));
    holding(named)->setOutputFileName(QStringLiteral("typed again.mp3"));
    prompt.answerYes();
    trigger(form, "tbbtnStartEncode");
    QTRY_COMPARE_WITH_TIMEOUT(form.Done()->count(), 6, EncodeTimeout);
    QVERIFY2(prompt.errors.isEmpty(), qPrintable(prompt.errors.join(QLatin1Char('\n'))));
    QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("out/y (p).mp3"))));
    QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("out/typed again.mp3"))));
}

void TestEncodeWindow::previewIsTheRun_data()
{
    // The index of "Existing MP3", in the option table's order.
    QTest::addColumn<int>("existing");
    QTest::newRow("replace") << int(ExistingMp3Policy::Replace);
    QTest::newRow("skip") << int(ExistingMp3Policy::Skip);
    QTest::newRow("rename") << int(ExistingMp3Policy::Rename);
    QTest::newRow("update") << int(ExistingMp3Policy::Update);
}

// "Preview Run..." says what Start then does with each track, under every
// choice of "Existing MP3": a free name, our own MP3 of the same input,
// another program's MP3, our MP3 of another input, a file that is not an MP3
// at the name, two inputs whose MP3 names differ only in letter case, and an
// input that is no longer audio. The run goes on past a track it refuses,
// which reaches Done failed with the preview's reason.
void TestEncodeWindow::previewIsTheRun()
{
    QFETCH(int, existing);
    QStringList inputs;
    for (const char *name :
         {"fresh.wav", "ours.wav", "other.wav", "mine.wav", "text.wav", "Song.wav", "song.wav", "gone.wav"}) {
        inputs << tone(QLatin1String(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0.3);
        QVERIFY(!inputs.last().isEmpty());
    }
    const auto mp3 = [this](const char *name) { return m_dir->filePath(QLatin1String(name)); };

    ScriptedPrompt prompt;
    ScriptedDialogHost dialogs;
    TMainForm form(&prompt, &dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    setEncodeAtOnce(form, 1);
    // Our own MP3 of ours.wav, and a copy of it as mine.wav's (which it does not record).
    form.mdDropFilesFilesDroped({inputs.at(1)});
    prompt.answerYes();
    trigger(form, "tbbtnStartEncode");
    QTRY_COMPARE_WITH_TIMEOUT(form.Done()->count(), 1, EncodeTimeout);
    QVERIFY(QFile::copy(mp3("ours.mp3"), mp3("mine.mp3")));
    {
        QFile other(mp3("other.mp3"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write(TestAudio::silentMp3Frames(20));
        QFile text(mp3("text.mp3"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not an MP3 at all\n");
    }
    trigger(form, "FileNewItem");
    control<QComboBox>(form, "cbxExistingMp3")->setCurrentIndex(existing);
    // Holding takes dropped files from the last to the first.
    QStringList dropped = inputs;
    std::reverse(dropped.begin(), dropped.end());
    form.mdDropFilesFilesDroped(dropped);
    QCOMPARE(form.Holding()->count(), inputs.size());
    {
        // Audio when it was added, text now.
        QFile gone(inputs.last());
        QVERIFY(gone.open(QIODevice::WriteOnly | QIODevice::Truncate));
        gone.write("no longer audio\n");
    }

    QStringList lines;
    QString summary;
    dialogs.enqueue([&](QDialog *dialog) {
        if (auto *preview = qobject_cast<RunPreviewDialog *>(dialog)) {
            lines = preview->lines()->toPlainText().split(QLatin1Char('\n'));
            summary = preview->summary()->text();
        }
        return int(QDialog::Rejected);
    });
    trigger(form, "pmnuFileListPreview");
    QCOMPARE(lines.size(), inputs.size());
    // Nothing was written by the preview.
    QVERIFY(!QFileInfo::exists(mp3("fresh.mp3")));
    QVERIFY(!QFileInfo::exists(mp3("song (2).mp3")));

    // The kinds the rows stand for.
    const auto lineOf = [&](int input) {
        for (const QString &line : std::as_const(lines)) {
            const QString rest = line.mid(line.indexOf(QLatin1String(": ")) + 2);
            if (rest.startsWith(inputs.at(input) + QLatin1String(": ")) ||
                rest.startsWith(inputs.at(input) + QLatin1String(" -> ")))
                return line;
        }
        return QString();
    };
    QCOMPARE(lineOf(0), QStringLiteral("encode: %1 -> %2").arg(inputs.at(0), mp3("fresh.mp3")));
    // One of the two whose names differ only in letter case is told apart.
    QVERIFY2(lineOf(5).startsWith(QLatin1String("encode: ")) && lineOf(6).startsWith(QLatin1String("encode: ")) &&
                 (lineOf(5).endsWith(QLatin1String(" (2).mp3")) != lineOf(6).endsWith(QLatin1String(" (2).mp3"))),
             qPrintable(lineOf(5) + QLatin1Char('\n') + lineOf(6)));
    QVERIFY2(lineOf(7).startsWith(QStringLiteral("fail: %1: ").arg(inputs.at(7))), qPrintable(lineOf(7)));
    switch (ExistingMp3Policy(existing)) {
    case ExistingMp3Policy::Replace:
        QCOMPARE(lineOf(1), QStringLiteral("replace: %1 -> %2").arg(inputs.at(1), mp3("ours.mp3")));
        QCOMPARE(lineOf(2), QStringLiteral("replace: %1 -> %2").arg(inputs.at(2), mp3("other.mp3")));
        QVERIFY2(lineOf(3).startsWith(QStringLiteral("fail: ")), qPrintable(lineOf(3)));
        QVERIFY2(lineOf(4).startsWith(QStringLiteral("fail: ")), qPrintable(lineOf(4)));
        break;
    case ExistingMp3Policy::Skip:
        for (int i : {1, 2, 3})
            QVERIFY2(lineOf(i).startsWith(QStringLiteral("skip: ")), qPrintable(lineOf(i)));
        break;
    case ExistingMp3Policy::Rename:
        QCOMPARE(lineOf(3), QStringLiteral("rename: %1 -> %2").arg(inputs.at(3), mp3("mine (2).mp3")));
        QCOMPARE(lineOf(4), QStringLiteral("rename: %1 -> %2").arg(inputs.at(4), mp3("text (2).mp3")));
        break;
    case ExistingMp3Policy::Update:
        QCOMPARE(lineOf(1), QStringLiteral("skip: %1: MP3 is up to date").arg(inputs.at(1)));
        QVERIFY2(lineOf(3).startsWith(QStringLiteral("fail: ")), qPrintable(lineOf(3)));
        break;
    }

    // The run does just that with every track, and goes on past the ones it refuses.
    prompt.answerYes();
    trigger(form, "tbbtnStartEncode");
    QTRY_COMPARE_WITH_TIMEOUT(form.Done()->count(), inputs.size(), EncodeTimeout);
    QVERIFY(form.Queue()->isEmpty());
    int encoded = 0;
    int skipped = 0;
    QStringList failures;
    for (int i = 0; i < inputs.size(); ++i) {
        const TfileInfo *track = nullptr;
        for (int row = 0; row < form.Done()->count(); ++row) {
            if (form.Done()->at(row)->inputPath() == inputs.at(i))
                track = form.Done()->at(row);
        }
        QVERIFY2(track, qPrintable(inputs.at(i)));
        const QString line = lineOf(i);
        const QString action = line.section(QLatin1Char(':'), 0, 0);
        const QString rest = line.mid(action.size() + 2 + inputs.at(i).size());
        if (action == QLatin1String("skip") || action == QLatin1String("fail")) {
            QCOMPARE(int(track->outcome()),
                     int(action == QLatin1String("skip") ? TfileInfo::Outcome::Skipped : TfileInfo::Outcome::Failed));
            QCOMPARE(QStringLiteral(": ") + track->outcomeReason(), rest);
            if (action == QLatin1String("fail"))
                failures << track->outcomeReason();
            else
                ++skipped;
        } else {
            QCOMPARE(int(track->outcome()), int(TfileInfo::Outcome::Encoded));
            QCOMPARE(QStringLiteral(" -> ") + track->outputPath(), rest);
            QVERIFY2(TestAudio::decodeMp3(track->outputPath()).seconds() > 0.2, qPrintable(track->outputPath()));
            ++encoded;
        }
    }
    // The refused tracks are named once, in one message at the run's end.
    QCOMPARE(prompt.errors.size(), 1);
    for (const QString &failure : std::as_const(failures))
        QVERIFY2(prompt.errors.first().contains(failure), qPrintable(prompt.errors.first()));
    QString counts = QStringLiteral("Done: %1 encoded").arg(encoded);
    if (skipped > 0)
        counts += QStringLiteral(", %1 skipped").arg(skipped);
    if (!failures.isEmpty())
        counts += QStringLiteral(", %1 failed").arg(failures.size());
    QVERIFY2(statusText(form).startsWith(counts + QStringLiteral(" in ")), qPrintable(statusText(form)));
    // The preview counted as the run did.
    QCOMPARE(summary, QStringLiteral("%1 would be encoded, %2 skipped, %3 would fail")
                          .arg(encoded)
                          .arg(skipped)
                          .arg(failures.size()));

    // Done shows what became of each track: an icon, and a tooltip with why and when.
    auto *done = control<TrackListView>(form, "hlstbxFilesDone");
    auto *delegate = qobject_cast<DoneOutcomeDelegate *>(done->itemDelegate());
    QVERIFY(delegate);
    const QModelIndex first = form.Done()->index(0);
    QVERIFY(!delegate->iconOf(first).isNull());
    QVERIFY2(first.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("encoded: ")),
             qPrintable(first.data(Qt::ToolTipRole).toString()));
    QVERIFY(delegate->sizeHint(QStyleOptionViewItem(), first).width() > done->lineWidth());

    // A run again over tracks whose MP3s are up to date starts no encode at
    // all, and still says that it is over.
    if (ExistingMp3Policy(existing) == ExistingMp3Policy::Update) {
        trigger(form, "FileNewItem");
        QCOMPARE(statusText(form), QStringLiteral("Ready"));
        form.mdDropFilesFilesDroped({inputs.at(0), inputs.at(1)});
        prompt.answerYes();
        trigger(form, "tbbtnStartEncode");
        QCOMPARE(form.Done()->count(), 2);
        QVERIFY2(statusText(form).startsWith(QStringLiteral("Done: 0 encoded, 2 skipped in ")),
                 qPrintable(statusText(form)));
    }
}

void TestEncodeWindow::previewOpensWideEnough_data()
{
    QTest::addColumn<int>("pathLength");
    QTest::newRow("lines that fit the screen") << 20;
    QTest::newRow("lines wider than the screen") << 400;
}

// The preview opens as wide as its lines, within the screen: lines that fit
// are whole without scrolling, longer ones get nearly the screen's width.
void TestEncodeWindow::previewOpensWideEnough()
{
    QFETCH(int, pathLength);
    const QString in = QStringLiteral("/") + QString(pathLength, QLatin1Char('a')) + QStringLiteral(".wav");
    const QStringList lines{QStringLiteral("encode: %1 -> %2").arg(in, in.chopped(4) + QStringLiteral(".mp3")),
                            QStringLiteral("skip: %1: MP3 exists").arg(in)};
    QWidget parent;
    RunPreviewDialog preview(lines, &parent);
    QCOMPARE(preview.summary()->text(), QStringLiteral("1 would be encoded, 1 skipped, 0 would fail"));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    const QRect screen = preview.screen()->availableGeometry();
    QVERIFY(preview.width() <= screen.width() && preview.height() <= screen.height());
    const bool fits = preview.fontMetrics().horizontalAdvance(lines.first()) < screen.width() * 3 / 4;
    QCOMPARE(fits, pathLength < 100);
    if (fits)
        QCOMPARE(preview.lines()->horizontalScrollBar()->maximum(), 0);
    else
        QVERIFY(preview.width() >= screen.width() * 85 / 100);
}

// Each way a track can end has an icon of its own in Done, and its tooltip
// says which with the reason and, for a track that ran, its times.
void TestEncodeWindow::doneShowsEachOutcome()
{
    using Outcome = TfileInfo::Outcome;
    struct Ending
    {
        Outcome outcome;
        QString reason;
        bool ran;
        QString tip;
    };
    const QList<Ending> endings = {
        {Outcome::Encoded, QString(), true, QStringLiteral("encoded: /m/a.mp3")},
        {Outcome::Kept, QStringLiteral("its size changed"), true,
         QStringLiteral("kept: /m/a.mp3\ninput kept: its size changed")},
        {Outcome::Skipped, QStringLiteral("MP3 exists"), false, QStringLiteral("skipped: MP3 exists")},
        {Outcome::Failed, QStringLiteral("Unable to encode /m/a.wav: no audio"), false,
         QStringLiteral("failed: Unable to encode /m/a.wav: no audio")},
        {Outcome::Cancelled, QStringLiteral("no MP3 was written"), true,
         QStringLiteral("cancelled: no MP3 was written")},
    };
    TrackLists lists;
    TrackListView view;
    view.setTrackList(lists.Done());
    auto *delegate = new DoneOutcomeDelegate(&view);
    view.setItemDelegate(delegate);
    for (const Ending &ending : endings) {
        TrackPtr track = MakeTrackFromFile(QStringLiteral("/m/a.wav"));
        track->setOutcome(ending.outcome, ending.reason);
        if (ending.ran) {
            track->setStartTime(QStringLiteral("18 Dec 2026 02:07:39"));
            track->setEndTime(QStringLiteral("18 Dec 2026 02:07:41"));
        }
        lists.AddToDone(std::move(track));
    }
    for (int row = 0; row < endings.size(); ++row) {
        const QModelIndex index = lists.Done()->index(row);
        const QString tip = index.data(Qt::ToolTipRole).toString();
        const QString times = endings.at(row).ran
                                  ? QStringLiteral("\nstarted 18 Dec 2026 02:07:39, ended 18 Dec 2026 02:07:41")
                                  : QString();
        QCOMPARE(tip, endings.at(row).tip + times);
        const QIcon icon = delegate->iconOf(index);
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(16).toImage();
        for (int earlier = 0; earlier < row; ++earlier)
            QVERIFY2(delegate->iconOf(lists.Done()->index(earlier)).pixmap(16).toImage() != image,
                     qPrintable(QStringLiteral("rows %1 and %2 look alike").arg(earlier).arg(row)));
    }
}

void TestEncodeWindow::updateRunPrunesTheMirror()
{
    // An update run into an output folder with "Remove MP3s Whose Input Is
    // Gone": the preview names the MP3 whose input went, the run removes it
    // (to the Trash) before its tracks, and its summary counts it.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Music/a")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("out")));
    const QString kept = tone("Music/a/kept.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0.3);
    const QString gone = tone("Music/a/gone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0.3);
    QVERIFY(!kept.isEmpty() && !gone.isEmpty());
    const QString out = m_dir->filePath(QStringLiteral("out"));

    ScriptedPrompt prompt;
    ScriptedDialogHost dialogs;
    TMainForm form(&prompt, &dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    setEncodeAtOnce(form, 1);
    control<BrowseEdit>(form, "edtOutputFolder")->setText(out);
    control<QComboBox>(form, "cbxExistingMp3")->setCurrentIndex(int(ExistingMp3Policy::Update));
    control<QCheckBox>(form, "cbxPrune")->setChecked(true);
    form.mdDropFilesFilesDroped({m_dir->filePath(QStringLiteral("Music"))});
    prompt.answerYes();
    trigger(form, "tbbtnStartEncode");
    QTRY_COMPARE_WITH_TIMEOUT(form.Done()->count(), 2, EncodeTimeout);
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/Music/a/gone.mp3")));

    QVERIFY(QFile::remove(gone));
    form.mdDropFilesFilesDroped({m_dir->filePath(QStringLiteral("Music"))});
    QStringList lines;
    dialogs.enqueue([&lines](QDialog *dialog) {
        if (auto *preview = qobject_cast<RunPreviewDialog *>(dialog))
            lines = preview->lines()->toPlainText().split(QLatin1Char('\n'));
        return int(QDialog::Rejected);
    });
    trigger(form, "pmnuFileListPreview");
    QCOMPARE(lines, (QStringList{QStringLiteral("remove: %1/Music/a/gone.mp3").arg(out),
                                 QStringLiteral("skip: %1: MP3 is up to date").arg(kept)}));
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/Music/a/gone.mp3")));

    prompt.answerYes();
    trigger(form, "tbbtnStartEncode");
    QTRY_COMPARE_WITH_TIMEOUT(form.Done()->count(), 3, EncodeTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(statusText(form).endsWith(QStringLiteral(", 1 removed")), EncodeTimeout);
    QVERIFY2(prompt.errors.isEmpty(), qPrintable(prompt.errors.join(QLatin1Char('\n'))));
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/Music/a/gone.mp3")));
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/Music/a/kept.mp3")));
    QVERIFY(m_home->trashedNames().contains(QStringLiteral("gone.mp3")));
}

void TestEncodeWindow::cancelStopsAfterCurrentTrack()
{
    const QString longOne = tone("1-long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 60.0);
    const QString next = tone("2-next.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.0);
    QVERIFY(!longOne.isEmpty() && !next.isEmpty());

    ScriptedPrompt prompt;
    TMainForm form(&prompt);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    control<QCheckBox>(form, "cbxOptionDeleteAfter")->setChecked(true);
    setEncodeAtOnce(form, 1);
    form.mdDropFilesFilesDroped({longOne, next});

    // Cancel as soon as the first track reports progress.
    QMetaObject::Connection cancelOnce;
    cancelOnce = QObject::connect(statusGauge(form), &QProgressBar::valueChanged, [&](int value) {
        if (value > 0) {
            QObject::disconnect(cancelOnce);
            trigger(form, "tbbtnCancelEncode");
        }
    });
    prompt.answerYes();
    trigger(form, "tbbtnStartEncode");
    QTRY_COMPARE_WITH_TIMEOUT(form.Done()->count(), 1, EncodeTimeout);
    QVERIFY(form.CancelRequest());
    QCOMPARE(form.Done()->text(0), longOne);
    QCOMPARE(form.Queue()->count(), 1);
    QCOMPARE(form.Queue()->text(0), next);
    QVERIFY(!form.Queue()->at(0)->EncodeStarted);
    // No partial MP3 under the track's name, where a later run would take it
    // for whole; Done shows it cancelled, and the status bar that the run is over.
    QVERIFY(!QFileInfo::exists(m_dir->filePath("1-long.mp3")));
    QVERIFY(QFileInfo::exists(longOne));
    QCOMPARE(int(form.Done()->at(0)->outcome()), int(TfileInfo::Outcome::Cancelled));
    QTRY_VERIFY2(statusText(form).startsWith(QStringLiteral("Done: 0 encoded, 1 cancelled in ")),
                 qPrintable(statusText(form)));

    // The next Start goes on with the rest of the Queue.
    trigger(form, "tbbtnStartEncode");
    QVERIFY(!form.CancelRequest());
    QTRY_COMPARE_WITH_TIMEOUT(form.Done()->count(), 2, EncodeTimeout);
    QVERIFY(form.Queue()->isEmpty());
    // The "Delete Wave After Encode" box reached the encode: this one ran to
    // its end with it on, and its input went to the Trash.
    QVERIFY(!QFileInfo::exists(next));
    QVERIFY(QFileInfo::exists(m_dir->filePath("2-next.mp3")));
    QCOMPARE(m_home->trashedNames(), QStringList{QStringLiteral("2-next.wav")});
    QVERIFY2(statusText(form).endsWith(QStringLiteral(" s, 1 moved to the Trash")), qPrintable(statusText(form)));

    // "Delete Permanently (No Trash)" reaches the next encode.
    const QString last = tone("3-last.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.5);
    QVERIFY(!last.isEmpty());
    control<QCheckBox>(form, "cbxOptionDeletePermanently")->setChecked(true);
    form.mdDropFilesFilesDroped({last});
    prompt.answerYes();
    trigger(form, "tbbtnStartEncode");
    QTRY_COMPARE_WITH_TIMEOUT(form.Done()->count(), 3, EncodeTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(last), EncodeTimeout);
    QVERIFY(QFileInfo::exists(m_dir->filePath("3-last.mp3")));
    QCOMPARE(m_home->trashedNames(), QStringList{QStringLiteral("2-next.wav")});
    QTRY_VERIFY2(statusText(form).endsWith(QStringLiteral(" s, 1 deleted")), qPrintable(statusText(form)));
}

void TestEncodeWindow::closingDuringEncodeStopsIt()
{
    const QString longOne = tone("long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 120.0);
    QVERIFY(!longOne.isEmpty());

    ScriptedPrompt prompt;
    auto form = std::make_unique<TMainForm>(&prompt);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    control<QCheckBox>(*form, "cbxOptionDeleteAfter")->setChecked(true);
    form->mdDropFilesFilesDroped({longOne});
    prompt.answerYes();
    trigger(*form, "tbbtnStartEncode");
    QTRY_VERIFY_WITH_TIMEOUT(statusGauge(*form)->value() > 0, EncodeTimeout);

    // Closing returns promptly (the encode stops after its current chunk),
    // and nothing is left running to touch the lists afterwards.
    QVERIFY(form->close());
    form.reset();
    // The worker was joined on closing: whatever it handed over is already
    // posted, and is delivered (to nothing) here.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(prompt.errors.isEmpty());
    // What the stopped encode leaves (its input, no partial MP3) is the queue
    // driver's rule on shutting down, proved there.
}

void TestEncodeWindow::parallelRunShowsItsProgress()
{
    FakeLibrary fake;
    QVERIFY(fake.isValid());
    QStringList inputs;
    for (const char *name : {"a.wav", "b.wav", "c.wav", "d.wav"}) {
        inputs << tone(QString::fromLatin1(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.5);
        QVERIFY(!inputs.last().isEmpty());
    }

    ScriptedPrompt prompt;
    TMainForm form(&prompt);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *driver = form.findChild<QueueDriver *>();
    QVERIFY(driver);
    driver->setLibraryLocation(fake.location());
    const QString caption = form.windowTitle();
    auto *panel = form.statusBar()->findChild<QLabel *>(QStringLiteral("StatusBarRunPanel"));
    auto *queue = form.findChild<QListView *>(QStringLiteral("hlstbxFilesQueue"));
    QVERIFY(panel && queue);
    auto *lines = qobject_cast<QueueProgressDelegate *>(queue->itemDelegate());
    QVERIFY(lines);

    // One track at a time: no run panel, the title and the Queue's lines as always.
    setEncodeAtOnce(form, 1);
    form.mdDropFilesFilesDroped({inputs[0]});
    fake.hold(true);
    prompt.answerYes();
    trigger(form, "tbbtnStartEncode");
    QTRY_COMPARE_WITH_TIMEOUT(fake.waiting(), 1u, EncodeTimeout);
    QCoreApplication::processEvents();
    QVERIFY(!panel->isVisible());
    QCOMPARE(form.windowTitle(), caption);
    QCOMPARE(lines->lineText(form.Queue()->index(0)), inputs[0]);
    // ... and no room kept for a percentage, which would only scroll sideways.
    QCOMPARE(lines->sizeHint(QStyleOptionViewItem(), form.Queue()->index(0)).width(),
             static_cast<TrackListView *>(queue)->lineWidth());
    fake.hold(false);
    QTRY_COMPARE_WITH_TIMEOUT(form.Done()->count(), 1, EncodeTimeout);

    // Two at once: the run's tracks and percentage in the status bar and the
    // title, each encoding track's percentage after its path in the Queue.
    setEncodeAtOnce(form, 2);
    form.mdDropFilesFilesDroped({inputs[1], inputs[2], inputs[3]});
    fake.hold(true);
    prompt.answerYes();
    trigger(form, "tbbtnStartEncode");
    QTRY_COMPARE_WITH_TIMEOUT(fake.waiting(), 2u, EncodeTimeout);
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(panel->text(), QStringLiteral("0/3 tracks"));
    QCOMPARE(form.windowTitle(), QStringLiteral("0% - ") + caption);
    QCOMPARE(lines->lineText(form.Queue()->index(0)), inputs[1] + QStringLiteral("  0%"));
    QCOMPARE(lines->lineText(form.Queue()->index(1)), inputs[2] + QStringLiteral("  0%"));
    QCOMPARE(lines->lineText(form.Queue()->index(2)), inputs[3]);
    // Room for the percentage on the widest line.
    QVERIFY(lines->sizeHint(QStyleOptionViewItem(), form.Queue()->index(1)).width() >
            queue->fontMetrics().horizontalAdvance(inputs[2] + QStringLiteral("  100%")));

    fake.hold(false);
    QTRY_COMPARE_WITH_TIMEOUT(form.Done()->count(), 4, EncodeTimeout);
    QTRY_VERIFY(!panel->isVisible());
    QCOMPARE(form.windowTitle(), caption);
    QCOMPARE(statusGauge(form)->value(), 0);
    QVERIFY(prompt.errors.isEmpty());
}

void TestEncodeWindow::queuePercentStaysInView_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("short path") << QStringLiteral("/m/a.wav");
    QTest::newRow("long path") << QStringLiteral("/home/someone/Music/Recordings of 2026/The Long Folder Name of an "
                                                 "Album/Disc 1/01 - A Track With A Long Title.wav");
}

// The percentage of an encoding track sits inside the part of its line the
// Queue shows, however long the path and wherever the list is scrolled; with
// the list scrolled to its end, the path's end stands left of it.
void TestEncodeWindow::queuePercentStaysInView()
{
    QFETCH(QString, path);
    TrackLists lists;
    TrackListView view;
    view.setTrackList(lists.Queue());
    auto *delegate = new QueueProgressDelegate(&view, nullptr);
    view.setItemDelegate(delegate);
    std::vector<TrackPtr> tracks;
    tracks.push_back(MakeTrackFromFile(path));
    lists.Queue()->addAll(std::move(tracks));
    view.resize(300, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QModelIndex index = lists.Queue()->index(0);
    const int percentWidth = view.textWidth(QStringLiteral("  100%"));

    for (const bool scrolledToEnd : {false, true}) {
        QScrollBar *sideways = view.horizontalScrollBar();
        sideways->setValue(scrolledToEnd ? sideways->maximum() : 0);
        const QRect area = delegate->percentArea(index);
        QVERIFY2(
            view.viewport()->rect().contains(area),
            qPrintable(QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
        QCOMPARE(area.width(), percentWidth);
        const int pathEnd = view.visualRect(index).left() + view.textWidth(path);
        if (scrolledToEnd || pathEnd + percentWidth < view.viewport()->width())
            QVERIFY2(pathEnd <= area.left(), qPrintable(QStringLiteral("%1 > %2").arg(pathEnd).arg(area.left())));
    }
}

// The Blade page's quality choice reaches the queue driver (which hands it to
// every encode) and the details panel, which shows the mode and offers its
// bit rate only for a constant bit rate.
void TestEncodeWindow::qualityChoiceReachesDriverAndDetails()
{
    ScriptedPrompt prompt;
    TMainForm form(&prompt);
    auto *driver = form.findChild<QueueDriver *>();
    auto *mode = form.findChild<QComboBox *>(QStringLiteral("cbxQualityMode"));
    auto *vbr = form.findChild<QDoubleSpinBox *>(QStringLiteral("spnedtVbrQuality"));
    auto *abr = form.findChild<QSpinBox *>(QStringLiteral("spnedtAbrBitRate"));
    auto *replayGain = form.findChild<QCheckBox *>(QStringLiteral("cbxReplayGain"));
    auto *bitRate = form.findChild<QComboBox *>(QStringLiteral("cbxMP3BitRate"));
    auto *shown = form.findChild<QLabel *>(QStringLiteral("stxtMP3Mode"));
    QVERIFY(driver && mode && vbr && abr && replayGain && bitRate && shown);
    // The mode is shown for the track shown.
    form.lists()->AddToHolding(MakeTrackFromFile(QStringLiteral("/m/a.wav")));
    form.Holding()->setCurrentIndex(0);
    form.hlstbxFilesClick(form.Holding());

    // Constant bit rate at first: the encode as it always was.
    QVERIFY(driver->quality() == EncodeQuality());
    QVERIFY(bitRate->isEnabled());
    QVERIFY(!vbr->isEnabled() && !abr->isEnabled());

    mode->setCurrentIndex(EncodeQuality::Vbr);
    vbr->setValue(4.5);
    replayGain->setChecked(true);
    EncodeQuality expected;
    expected.mode = EncodeQuality::Vbr;
    expected.vbrQuality = 4.5;
    expected.replayGain = true;
    QVERIFY(driver->quality() == expected);
    QCOMPARE(shown->text(), QStringLiteral("VBR -V 4.5, ReplayGain"));
    QVERIFY(!bitRate->isEnabled());
    QVERIFY(vbr->isEnabled() && !abr->isEnabled());

    mode->setCurrentIndex(EncodeQuality::Abr);
    abr->setValue(160);
    expected.mode = EncodeQuality::Abr;
    expected.abrBitRate = 160;
    QVERIFY(driver->quality() == expected);
    QCOMPARE(shown->text(), QStringLiteral("ABR 160 kbit/s, ReplayGain"));
    QVERIFY(!vbr->isEnabled() && abr->isEnabled());

    mode->setCurrentIndex(EncodeQuality::Cbr);
    replayGain->setChecked(false);
    QCOMPARE(driver->quality().mode, EncodeQuality::Cbr);
    QVERIFY(!driver->quality().replayGain);
    QVERIFY(bitRate->isEnabled());
}

QTEST_MAIN(TestEncodeWindow)
#include "tst_encodewindow.moc"
