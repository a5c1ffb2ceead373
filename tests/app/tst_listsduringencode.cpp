// The list commands of the main window (Remove, Dequeue, File New) while the
// Queue is being encoded by the real BLADEENC.DLL with "Delete Wave After
// Encode" on. Each command runs inside a progress event of the first track,
// while the worker waits for the window: the encode is certainly under way.
// Whatever the command touches, nothing crashes, an input goes only after an
// encode that holds all of its audio, and the lists stay consistent.

#include "ScriptedDialogHost.h"
#include "ScriptedPrompt.h"
#include "TestAudio.h"
#include "TestFolders.h"
#include "app/TMainForm.h"
#include "encoder/TvelBladeEncDLL.h"
#include "encoder/TvelBladeEncDLLThread.h"
#include "tracks/TrackList.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sndfile.h>

namespace {

// Generous: sanitizer builds on a shared machine are slow. Nothing is timed.
constexpr int EncodeTimeout = 60000;
constexpr int Rate = 44100;
constexpr double RunningSeconds = 20.0;

QStringList texts(const TrackList *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->text(i);
    return result;
}

// Empty when the MP3 holds the whole input (its length within two frames);
// otherwise what is wrong.
QString incomplete(const QString &mp3, double seconds)
{
    const TestAudio::Mp3Info info = TestAudio::decodeMp3(mp3);
    if (!info.ok)
        return mp3 + QStringLiteral(": ") + info.error;
    if (qAbs(info.seconds() - seconds) > 2 * 1152.0 / Rate)
        return QStringLiteral("%1 holds %2 s of %3 s").arg(mp3).arg(info.seconds()).arg(seconds);
    return {};
}

} // namespace

class TestListsDuringEncode : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void commandDuringEncode_data();
    void commandDuringEncode();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Inputs deleted after their encode go to this Trash, not the user's.
    std::unique_ptr<TestFolders::TrashHome> m_home;
};

void TestListsDuringEncode::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The last one puts HOME back first, so this one keeps it to put back.
    m_home.reset();
    m_home = std::make_unique<TestFolders::TrashHome>();
    QVERIFY(m_home->isValid());
}

void TestListsDuringEncode::commandDuringEncode_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("row"); // the Queue row the command is aimed at
    QTest::addColumn<QStringList>("holding");
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<QStringList>("done");
    QTest::addColumn<bool>("nextEncoded");

    // The encode of a removed track goes on to its end; its track is not
    // found in the Queue then, and the run stops there.
    QTest::newRow("remove the running track")
        << "remove" << 0 << QStringList() << QStringList{"b-next"} << QStringList() << false;
    QTest::newRow("remove the waiting track")
        << "remove" << 1 << QStringList() << QStringList() << QStringList{"a-run"} << false;
    // The running track cannot be dequeued; the run goes on.
    QTest::newRow("dequeue the running track")
        << "dequeue" << 0 << QStringList() << QStringList() << QStringList{"a-run", "b-next"} << true;
    QTest::newRow("dequeue the waiting track")
        << "dequeue" << 1 << QStringList{"b-next"} << QStringList() << QStringList{"a-run"} << false;
    QTest::newRow("file new") << "new" << -1 << QStringList() << QStringList() << QStringList() << false;
}

void TestListsDuringEncode::commandDuringEncode()
{
    QFETCH(QString, command);
    QFETCH(int, row);
    QFETCH(QStringList, holding);
    QFETCH(QStringList, queue);
    QFETCH(QStringList, done);
    QFETCH(bool, nextEncoded);

    const auto wav = [&](const QString &name) { return m_dir->filePath(name + QStringLiteral(".wav")); };
    const auto wavs = [&](const QStringList &names) {
        QStringList paths;
        for (const QString &name : names)
            paths << wav(name);
        return paths;
    };
    const QString run = wav(QStringLiteral("a-run"));
    const QString next = wav(QStringLiteral("b-next"));
    QVERIFY(TestAudio::writeTone(run, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Rate, 2, RunningSeconds, 440.0));
    QVERIFY(TestAudio::writeTone(next, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Rate, 2, 1.0, 660.0));

    ScriptedPrompt prompt;
    ScriptedDialogHost dialogs;
    TMainForm form(&prompt, &dialogs);
    const auto action = [&form](const char *name) { return form.findChild<QAction *>(QLatin1String(name)); };
    auto *bladeDLL = form.findChild<TvelBladeEncDLL *>(QStringLiteral("bladeDLL"));
    auto *gauge = form.findChild<QProgressBar *>(QStringLiteral("StatusBarPanel1"));
    auto *pages = form.findChild<QTabWidget *>(QStringLiteral("pgctrlFiles"));
    auto *deleteAfter = form.findChild<QCheckBox *>(QStringLiteral("cbxOptionDeleteAfter"));
    auto *statusText = form.findChild<QLabel *>(QStringLiteral("StatusBarPanel0"));
    auto *atOnce = form.findChild<QSpinBox *>(QStringLiteral("spnedtEncodeAtOnce"));
    QVERIFY(bladeDLL && gauge && pages && deleteAfter && statusText && atOnce);
    deleteAfter->setChecked(true);
    // One track at a time: the second track waits while the first encodes.
    atOnce->setValue(1);
    form.mdDropFilesFilesDroped({next, run});

    bool acted = false;
    QObject::connect(gauge, &QProgressBar::valueChanged, &form, [&](int percent) {
        if (acted || percent <= 0 || statusText->text() != QStringLiteral("Encoding: ") + run)
            return;
        acted = true;
        QVERIFY(bladeDLL->isBusy());
        pages->setCurrentIndex(1);
        form.Queue()->setCurrentIndex(row);
        if (command == QLatin1String("remove")) {
            prompt.answerYes();
            action("tbbtnFilesRemove")->trigger();
        } else if (command == QLatin1String("dequeue")) {
            // The menu offers Dequeue only for a track that is not being
            // encoded; a click on it is refused all the same.
            form.pmnuFileListPopup();
            QCOMPARE(action("pmnuFileListDequeue")->isEnabled(), row != 0);
            action("pmnuFileListDequeue")->trigger();
        } else {
            action("FileNewItem")->trigger();
        }
    });

    // Yes moves Holding to the Queue in its order: a-run first, then b-next.
    prompt.answerYes();
    action("tbbtnStartEncode")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(acted, EncodeTimeout);
    // The run is over once no encode is busy and the last worker, whose end
    // events the window has handled by then, has finished.
    QTRY_VERIFY_WITH_TIMEOUT(
        !bladeDLL->isBusy() && bladeDLL->currentWorker() && bladeDLL->currentWorker()->isFinished(), EncodeTimeout);

    QVERIFY2(prompt.errors.isEmpty(), qPrintable(prompt.errors.join(QLatin1Char('\n'))));
    QCOMPARE(prompt.unexpectedQuestions, 0);
    QCOMPARE(texts(form.Holding()), wavs(holding));
    QCOMPARE(texts(form.Queue()), wavs(queue));
    QCOMPARE(texts(form.Done()), wavs(done));
    for (TrackList *list : {form.Holding(), form.Queue(), form.Done()}) {
        for (int i = 0; i < list->count(); ++i)
            QVERIFY2(!list->at(i)->Encoding, qPrintable(list->text(i)));
    }

    // The running encode always went to its end: its MP3 holds all of the
    // input, which is deleted only then.
    const QString runMp3 = m_dir->filePath(QStringLiteral("a-run.mp3"));
    const QString problem = incomplete(runMp3, RunningSeconds);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(!QFileInfo::exists(run));
    const QString nextMp3 = m_dir->filePath(QStringLiteral("b-next.mp3"));
    if (nextEncoded) {
        const QString nextProblem = incomplete(nextMp3, 1.0);
        QVERIFY2(nextProblem.isEmpty(), qPrintable(nextProblem));
        QVERIFY(!QFileInfo::exists(next));
    } else {
        QVERIFY(!QFileInfo::exists(nextMp3));
        QVERIFY(QFileInfo::exists(next));
    }
}

QTEST_MAIN(TestListsDuringEncode)
#include "tst_listsduringencode.moc"
