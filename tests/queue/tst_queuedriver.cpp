// The queue encoding driver with the "Blade" settings page: runs of the Queue
// through the real encoder library on its worker thread, with the event loop
// running as in the window, the MP3s decoded back; and the page's controls
// and the option set its boxes give.

#include "ScriptedPrompt.h"
#include "TestAudio.h"
#include "app/QueueDriver.h"
#include "app/SettingsPages.h"
#include "encoder/TvelBladeEncDLL.h"
#include "encoder/TvelBladeEncDLLThread.h"
#include "tracks/TfileInfo.h"
#include "tracks/TrackList.h"
#include "tracks/TrackLists.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Generous: sanitizer builds on a shared machine are slow. Nothing is timed.
// QTRY waits up to three times this before it reports, within the test watchdog.
constexpr int WaitMs = 60000;
constexpr int Rate = 44100;
constexpr qint64 MpegFrame = 1152;
constexpr int WavPcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int AiffPcm16 = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
const QString AddAllQuestion = QStringLiteral("Would You Like To Add All Of The Files In The Holding Queue?");

// The driver wired as the window wires it, with the two status-bar panels recorded.
struct Rig
{
    TrackLists lists;
    SettingsPages page;
    ScriptedPrompt prompt;
    QStringList statusTexts;
    QList<int> gauge;
    // Runs after each gauge change, inside the driver's progress or end handler.
    std::function<void(int)> onGauge;
    std::unique_ptr<QueueDriver> driver;

    Rig()
    {
        driver = std::make_unique<QueueDriver>(
            &lists, &page, &prompt, [this](const QString &text) { statusTexts << text; },
            [this](int percent) {
                gauge << percent;
                if (onGauge)
                    onGauge(percent);
            });
    }

    TvelBladeEncDLL *bladeDLL() const { return driver->bladeDLL(); }
    bool idle() const { return !bladeDLL()->isBusy(); }

    TfileInfo *hold(const QString &path)
    {
        TrackPtr track = MakeTrackFromFile(path);
        TfileInfo *record = track.get();
        lists.AddToHolding(std::move(track));
        return record;
    }
    TfileInfo *enqueue(const QString &path)
    {
        TrackPtr track = MakeTrackFromFile(path);
        TfileInfo *record = track.get();
        lists.AddToQueue(std::move(track));
        return record;
    }
    // Every box of the "Blade" page off.
    void clearBoxes()
    {
        for (QCheckBox *box : page.findChildren<QCheckBox *>())
            box->setChecked(false);
    }
};

QStringList entries(const TrackList *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->text(i);
    return texts;
}

QString mp3For(const QString &input)
{
    const QFileInfo info(input);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".mp3");
}

// Empty when the MP3 decodes to the tone that was encoded, at its length;
// otherwise what is wrong with it.
QString mp3Problem(const QString &path, double seconds, int channels, double frequency)
{
    const testaudio::Mp3Info mp3 = testaudio::decodeMp3(path);
    if (!mp3.ok)
        return path + QStringLiteral(": ") + mp3.error;
    if (mp3.rate != Rate || mp3.channels != channels)
        return QStringLiteral("%1: %2 Hz, %3 channels").arg(path).arg(mp3.rate).arg(mp3.channels);
    const qint64 inputFrames = qint64(seconds * Rate);
    if (std::llabs(mp3.frames() - inputFrames) > 2 * MpegFrame)
        return QStringLiteral("%1: %2 frames decoded from %3").arg(path).arg(mp3.frames()).arg(inputFrames);
    for (int channel = 0; channel < channels; ++channel) {
        const double share = testaudio::toneShare(mp3.samples, channels, channel, Rate, frequency);
        if (share <= 0.8)
            return QStringLiteral("%1: channel %2 holds %3 of the tone").arg(path).arg(channel).arg(share);
    }
    return {};
}

// The gauge split into one run per track: each track's values up to the 0 its
// end sets. Empty when the record does not end with that 0.
QList<QList<int>> gaugeRuns(const QList<int> &gauge)
{
    QList<QList<int>> runs;
    QList<int> current;
    for (int value : gauge) {
        if (value == 0 && !current.isEmpty()) {
            runs << current;
            current.clear();
        } else if (value != 0) {
            current << value;
        }
    }
    if (!current.isEmpty() || gauge.isEmpty() || gauge.last() != 0)
        return {};
    return runs;
}

// Climbs (never falls back) and reaches 100.
bool climbsTo100(const QList<int> &run)
{
    if (run.isEmpty() || run.last() != 100)
        return false;
    for (int i = 1; i < run.size(); ++i) {
        if (run[i] < run[i - 1])
            return false;
    }
    return true;
}

// The status texts with repeats folded: one entry per encode in a row.
QStringList foldRepeats(const QStringList &texts)
{
    QStringList folded;
    for (const QString &text : texts) {
        if (folded.isEmpty() || folded.last() != text)
            folded << text;
    }
    return folded;
}

// A stamp of the local date and time between before and after: the short
// date of either day, a blank, then the long time.
bool stampedBetween(const QString &stamp, const QDateTime &before, const QDateTime &after)
{
    const QLocale locale = QLocale::system();
    for (const QDate &day : {before.date(), after.date()}) {
        const QString prefix = locale.toString(day, QLocale::ShortFormat) + QLatin1Char(' ');
        if (stamp.startsWith(prefix) && stamp.size() > prefix.size())
            return true;
    }
    return false;
}

QString encoding(const QString &path)
{
    return QStringLiteral("Encoding: ") + path;
}

} // namespace

class TestQueueDriver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bladePageControls_data();
    void bladePageControls();
    void bladePageLayout();
    void bladeOptions_data();
    void bladeOptions();

    void startWithNothingDoesNothing();
    void startAnsweredNoEncodesNothing();
    void runEncodesHoldingInItsOrder();
    void deleteWaveAfterEncodeFollowsTheBox();
    void encodeTakesPageOptionsAndTrackBitRate();
    void cancelDuringSecondTrack();
    void startDuringRunJoinsTheQueue();
    void failedEncodeKeepsTrackFirst();
    void missingLibraryShowsNothing();
    void failureToStartNextTrackIsShown();
    void editedInputNameEndsTheRun();
    void useDLLShowsVersion();
    void closingDuringEncode_data();
    void closingDuringEncode();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // A tone file in the test's folder; empty when it could not be written.
    QString tone(const QString &name, double seconds, double frequency = 440.0, int format = WavPcm16)
    {
        const QString file = path(name);
        return testaudio::writeTone(file, format, Rate, 2, seconds, frequency) ? file : QString();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestQueueDriver::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestQueueDriver::cleanup()
{
    m_dir.reset();
}

// ---------------------------------------------------------------- the "Blade" page

void TestQueueDriver::bladePageControls_data()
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

void TestQueueDriver::bladePageControls()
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

void TestQueueDriver::bladePageLayout()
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
         {"cbxOptionDeleteAfter", "cbxOptionQuitBladeAfter", "chbxHideEncoderWindow", "chbxMinEncoderWin",
          "chbxCheckOverWrite", "chbxUseDLL"}},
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

void TestQueueDriver::bladeOptions_data()
{
    QTest::addColumn<quint16>("bits");

    QTest::newRow("cbxOptionDeleteAfter") << TBladeOptions{boDeleteAfter}.bits();
    QTest::newRow("cbxOptionQuitBladeAfter") << TBladeOptions{boQuitAfter}.bits();
    QTest::newRow("chbxHideEncoderWindow") << TBladeOptions().bits();
    QTest::newRow("chbxMinEncoderWin") << TBladeOptions().bits();
    QTest::newRow("chbxCheckOverWrite") << TBladeOptions{boAllowOverWrite}.bits();
    QTest::newRow("chbxUseDLL") << TBladeOptions().bits();
    QTest::newRow("cbxFlagSetCopyRight") << TBladeOptions{boCopyRight}.bits();
    QTest::newRow("cbxFlagSetPrivate") << TBladeOptions{boPrivate}.bits();
    QTest::newRow("cbxOptionMono") << TBladeOptions{boMono}.bits();
    QTest::newRow("cbxFlagClearCopy") << TBladeOptions().bits();
    QTest::newRow("cbxFlagClearOrig") << TBladeOptions{boOriginal}.bits();
    QTest::newRow("cbxFlagSetCRC") << TBladeOptions{boCRC}.bits();
}

void TestQueueDriver::bladeOptions()
{
    QFETCH(quint16, bits);

    SettingsPages page;
    // The defaults: only the checked "Quit Blade After Encoding" gives an option.
    QCOMPARE(page.BladeOptions().bits(), TBladeOptions{boQuitAfter}.bits());

    for (QCheckBox *box : page.findChildren<QCheckBox *>())
        box->setChecked(false);
    QVERIFY(page.BladeOptions().isEmpty());
    auto *box = page.findChild<QCheckBox *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(box);
    box->setChecked(true);
    QCOMPARE(page.BladeOptions().bits(), bits);
    // The copy flag is never set from the page.
    QVERIFY(!page.BladeOptions().contains(boCopy));
}

// ---------------------------------------------------------------- runs of the Queue

void TestQueueDriver::startWithNothingDoesNothing()
{
    Rig rig;
    rig.driver->tbbtnStartEncodeClick();
    QCoreApplication::processEvents();

    QVERIFY(rig.prompt.questions.isEmpty());
    QVERIFY(rig.prompt.errors.isEmpty());
    QVERIFY(!rig.bladeDLL()->currentWorker());
    QVERIFY(rig.idle());
    QVERIFY(rig.lists.Holding()->isEmpty() && rig.lists.Queue()->isEmpty() && rig.lists.Done()->isEmpty());
    QVERIFY(rig.statusTexts.isEmpty());
    QVERIFY(rig.gauge.isEmpty());
}

void TestQueueDriver::startAnsweredNoEncodesNothing()
{
    Rig rig;
    QStringList inputs;
    for (const char *name : {"c.wav", "a.wav", "b.wav"}) {
        inputs << tone(QString::fromLatin1(name), 1.0);
        QVERIFY(!inputs.last().isEmpty());
        rig.hold(inputs.last());
    }
    rig.prompt.answerNo();
    rig.driver->tbbtnStartEncodeClick();
    QCoreApplication::processEvents();

    QCOMPARE(rig.prompt.questions, QStringList{AddAllQuestion});
    QCOMPARE(rig.prompt.captions, QStringList{QStringLiteral("Confirm")});
    QCOMPARE(rig.lists.Holding()->count(), 3);
    QVERIFY(rig.lists.Queue()->isEmpty());
    QVERIFY(rig.lists.Done()->isEmpty());
    QVERIFY(!rig.bladeDLL()->currentWorker());
    for (const QString &input : inputs)
        QVERIFY(!QFile::exists(mp3For(input)));
}

void TestQueueDriver::runEncodesHoldingInItsOrder()
{
    Rig rig;
    const QString b = tone(QStringLiteral("b.wav"), 2.0, 440.0);
    const QString a = tone(QStringLiteral("A.wav"), 1.0, 660.0);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    rig.hold(b);
    rig.hold(a);

    rig.prompt.answerYes();
    const QDateTime before = QDateTime::currentDateTime();
    rig.driver->tbbtnStartEncodeClick();
    QCOMPARE(rig.prompt.questions, QStringList{AddAllQuestion});
    QCOMPARE(rig.prompt.captions, QStringList{QStringLiteral("Confirm")});
    // A.wav before b.wav: Holding's order, letter case ignored; A.wav is started.
    QVERIFY(rig.lists.Holding()->isEmpty());
    QCOMPARE(entries(rig.lists.Queue()), (QStringList{a, b}));
    QCOMPARE(rig.bladeDLL()->getFileIn(), a);
    QCOMPARE(rig.bladeDLL()->getFileOut(), mp3For(a));
    QCOMPARE(rig.bladeDLL()->getBitRate(), quint16(128));

    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 2, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    const QDateTime after = QDateTime::currentDateTime();

    QVERIFY(rig.lists.Queue()->isEmpty());
    QCOMPARE(entries(rig.lists.Done()), (QStringList{a, b}));
    for (int i = 0; i < 2; ++i) {
        const TfileInfo *track = rig.lists.Done()->at(i);
        QVERIFY(track->EncodeStarted);
        QVERIFY(!track->Encoding);
        QVERIFY2(stampedBetween(track->StartTime, before, after), qPrintable(track->StartTime));
        QVERIFY2(stampedBetween(track->EndTime, before, after), qPrintable(track->EndTime));
    }
    QVERIFY(rig.prompt.errors.isEmpty());
    QString problem = mp3Problem(mp3For(a), 1.0, 2, 660.0);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    problem = mp3Problem(mp3For(b), 2.0, 2, 440.0);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // Without "Delete Wave After Encode" the inputs stay.
    QVERIFY(QFile::exists(a) && QFile::exists(b));

    // Panel 0: A.wav's path while it is encoded, then b.wav's, which stays after the run.
    QCOMPARE(foldRepeats(rig.statusTexts), (QStringList{encoding(a), encoding(b)}));
    QCOMPARE(rig.statusTexts.last(), encoding(b));
    // The gauge climbs to 100 for each track and is 0 again at each track's end.
    const QList<QList<int>> runs = gaugeRuns(rig.gauge);
    QCOMPARE(runs.size(), 2);
    for (const QList<int> &run : runs)
        QVERIFY2(climbsTo100(run), qPrintable(QStringLiteral("%1").arg(run.size())));
    QVERIFY(runs[1].size() > runs[0].size()); // b.wav is twice as long
    QCOMPARE(rig.gauge.last(), 0);
}

void TestQueueDriver::deleteWaveAfterEncodeFollowsTheBox()
{
    Rig rig;
    const QString first = tone(QStringLiteral("first.wav"), 1.0);
    const QString second = tone(QStringLiteral("second.wav"), 1.0);
    QVERIFY(!first.isEmpty() && !second.isEmpty());

    rig.page.cbxOptionDeleteAfter()->setChecked(true);
    rig.enqueue(first);
    rig.driver->tbbtnStartEncodeClick();
    QCOMPARE(rig.bladeDLL()->getBladeOptions().bits(), (TBladeOptions{boDeleteAfter, boQuitAfter}.bits()));
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QVERIFY(!QFile::exists(first));
    QVERIFY(QFile::exists(mp3For(first)));

    rig.page.cbxOptionDeleteAfter()->setChecked(false);
    rig.enqueue(second);
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 2, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QVERIFY(QFile::exists(second));
    const QString problem = mp3Problem(mp3For(second), 1.0, 2, 440.0);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(rig.prompt.questions.isEmpty());
}

void TestQueueDriver::encodeTakesPageOptionsAndTrackBitRate()
{
    Rig rig;
    const QString input = tone(QStringLiteral("flags.aif"), 1.5, 440.0, AiffPcm16);
    QVERIFY(!input.isEmpty());
    const QString output = mp3For(input);

    rig.clearBoxes();
    for (QCheckBox *box : {rig.page.cbxFlagSetCopyRight(), rig.page.cbxFlagSetPrivate(), rig.page.cbxOptionMono(),
                           rig.page.cbxFlagClearOrig(), rig.page.cbxFlagSetCRC(), rig.page.chbxCheckOverWrite()})
        box->setChecked(true);
    TfileInfo *track = rig.enqueue(input);
    // Only the low 16 bits of the track's bit rate reach the encoder.
    track->EncodeBitRate = (1 << 16) | 160;

    rig.driver->tbbtnStartEncodeClick();
    QCOMPARE(rig.bladeDLL()->getBitRate(), quint16(160));
    QCOMPARE(rig.bladeDLL()->getBladeOptions().bits(),
             (TBladeOptions{boCopyRight, boPrivate, boMono, boOriginal, boCRC, boAllowOverWrite}.bits()));
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);

    const testaudio::Mp3Info mp3 = testaudio::decodeMp3(output);
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.channels, 1);
    QCOMPARE(mp3.bitrate, 160);
    QVERIFY(mp3.copyright);
    QVERIFY(mp3.isPrivate);
    QVERIFY(mp3.original);
    QVERIFY(mp3.crc);
    const QString problem = mp3Problem(output, 1.5, 1, 440.0);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestQueueDriver::cancelDuringSecondTrack()
{
    Rig rig;
    const QString first = tone(QStringLiteral("1.wav"), 1.0);
    const QString second = tone(QStringLiteral("2.wav"), 60.0);
    const QString third = tone(QStringLiteral("3.aif"), 1.0, 440.0, AiffPcm16);
    QVERIFY(!first.isEmpty() && !second.isEmpty() && !third.isEmpty());
    for (const QString &input : {first, second, third})
        rig.enqueue(input);
    rig.page.cbxOptionDeleteAfter()->setChecked(true);

    // The user presses Cancel as the second track shows its first progress.
    bool cancelled = false;
    rig.onGauge = [&](int) {
        // The end of the first track sets 0 with the first track's text still shown.
        if (!cancelled && rig.statusTexts.last() == encoding(second)) {
            cancelled = true;
            QMetaObject::invokeMethod(rig.driver.get(), &QueueDriver::tbbtnCancelEncodeClick, Qt::QueuedConnection);
        }
    };
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 2, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCoreApplication::processEvents();

    QVERIFY(cancelled);
    QVERIFY(rig.driver->CancelRequest());
    QCOMPARE(entries(rig.lists.Done()), (QStringList{first, second}));
    QCOMPARE(entries(rig.lists.Queue()), QStringList{third});
    QVERIFY(!rig.lists.FirstQueuedTrack()->EncodeStarted);
    QVERIFY(rig.lists.FirstQueuedTrack()->StartTime.isEmpty());
    QVERIFY(!QFile::exists(mp3For(third)));
    QVERIFY(!QFile::exists(first));
    // The cancelled input stays although "Delete Wave After Encode" is on, and
    // its MP3 holds the part encoded before the cancel.
    QVERIFY(QFile::exists(second));
    const testaudio::Mp3Info partial = testaudio::decodeMp3(mp3For(second));
    QVERIFY2(partial.ok, qPrintable(partial.error));
    QCOMPARE(partial.channels, 2);
    QVERIFY(partial.seconds() > 0.0);
    QVERIFY2(partial.seconds() < 50.0, qPrintable(QString::number(partial.seconds())));
    QVERIFY(testaudio::toneShare(partial.samples, 2, 0, Rate, 440.0) > 0.8);
    const TfileInfo *cancelledTrack = rig.lists.Done()->at(1);
    QVERIFY(!cancelledTrack->Encoding);
    QVERIFY(!cancelledTrack->EndTime.isEmpty());

    // The next Start clears the cancel request and encodes the rest of the Queue.
    rig.onGauge = nullptr;
    rig.driver->tbbtnStartEncodeClick();
    QVERIFY(!rig.driver->CancelRequest());
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 3, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QVERIFY(rig.lists.Queue()->isEmpty());
    QVERIFY(!QFile::exists(third));
    const QString problem = mp3Problem(mp3For(third), 1.0, 2, 440.0);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(rig.prompt.questions.isEmpty());
    QVERIFY(rig.prompt.errors.isEmpty());
}

void TestQueueDriver::startDuringRunJoinsTheQueue()
{
    Rig rig;
    const QString running = tone(QStringLiteral("running.wav"), 3.0, 440.0);
    const QString later1 = tone(QStringLiteral("later-b.wav"), 1.0, 550.0);
    const QString later2 = tone(QStringLiteral("later-A.aif"), 1.0, 660.0, AiffPcm16);
    QVERIFY(!running.isEmpty() && !later1.isEmpty() && !later2.isEmpty());
    rig.enqueue(running);

    // While the first track is encoded the user adds two files and presses
    // Start Encoding again, answering Yes.
    TvelBladeEncDLLThread *workerAtStart = nullptr;
    TvelBladeEncDLLThread *workerAfterStart = nullptr;
    QStringList queueAfterStart;
    bool pressed = false;
    rig.onGauge = [&](int) {
        if (pressed)
            return;
        pressed = true;
        workerAtStart = rig.bladeDLL()->currentWorker();
        rig.hold(later1);
        rig.hold(later2);
        rig.prompt.answerYes();
        QMetaObject::invokeMethod(rig.driver.get(), &QueueDriver::tbbtnStartEncodeClick, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            rig.driver.get(),
            [&] {
                workerAfterStart = rig.bladeDLL()->currentWorker();
                queueAfterStart = entries(rig.lists.Queue());
            },
            Qt::QueuedConnection);
    };
    rig.driver->tbbtnStartEncodeClick();
    QVERIFY(rig.prompt.questions.isEmpty()); // Holding was empty
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 3, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);

    QCOMPARE(rig.prompt.questions, QStringList{AddAllQuestion});
    // The new tracks joined behind the running one, and no second encode began.
    QCOMPARE(queueAfterStart, (QStringList{running, later2, later1}));
    QVERIFY(workerAtStart);
    QCOMPARE(workerAfterStart, workerAtStart);
    // One encode after the other, in Queue order.
    QCOMPARE(foldRepeats(rig.statusTexts), (QStringList{encoding(running), encoding(later2), encoding(later1)}));
    QCOMPARE(gaugeRuns(rig.gauge).size(), 3);
    QVERIFY(rig.lists.Holding()->isEmpty());
    QVERIFY(rig.lists.Queue()->isEmpty());
    for (const auto &[input, seconds, frequency] :
         {std::make_tuple(running, 3.0, 440.0), std::make_tuple(later1, 1.0, 550.0),
          std::make_tuple(later2, 1.0, 660.0)}) {
        const QString problem = mp3Problem(mp3For(input), seconds, 2, frequency);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

void TestQueueDriver::failedEncodeKeepsTrackFirst()
{
    Rig rig;
    const QString failing = tone(QStringLiteral("failing.wav"), 1.0);
    const QString next = tone(QStringLiteral("next.wav"), 1.0);
    QVERIFY(!failing.isEmpty() && !next.isEmpty());
    TfileInfo *track = rig.enqueue(failing);
    track->OutputPathName = path(QStringLiteral("missing")) + QLatin1Char('/');
    rig.enqueue(next);
    const QString output = track->OutputPathName + track->OutputFileName;

    const QDateTime before = QDateTime::currentDateTime();
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.prompt.errors.size(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCoreApplication::processEvents();
    const QDateTime after = QDateTime::currentDateTime();

    // The worker's own message, through the prompt.
    QCOMPARE(rig.prompt.errors, QStringList{QStringLiteral("Error Creating Outfile : ") + output});
    // The run stopped with the track first in the Queue; it may be dequeued.
    QCOMPARE(entries(rig.lists.Queue()), (QStringList{failing, next}));
    QCOMPARE(rig.lists.FirstQueuedTrack(), track);
    QVERIFY(!track->Encoding);
    QVERIFY(track->EncodeStarted);
    QVERIFY2(stampedBetween(track->StartTime, before, after), qPrintable(track->StartTime));
    QVERIFY(track->EndTime.isEmpty());
    rig.lists.Queue()->setCurrentIndex(0);
    QVERIFY(rig.lists.CanDequeue());
    QVERIFY(!rig.lists.QueuedTrackAt(1)->EncodeStarted);
    QVERIFY(rig.lists.Done()->isEmpty());
    QVERIFY(QFile::exists(failing));

    // Start Encoding tries that track again.
    track->OutputPathName = m_dir->path() + QLatin1Char('/');
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 2, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCOMPARE(rig.prompt.errors.size(), 1);
    QCOMPARE(entries(rig.lists.Done()), (QStringList{failing, next}));
    const QString problem = mp3Problem(mp3For(failing), 1.0, 2, 440.0);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestQueueDriver::missingLibraryShowsNothing()
{
    Rig rig;
    const QString input = tone(QStringLiteral("waiting.wav"), 1.0);
    QVERIFY(!input.isEmpty());
    rig.hold(input);
    QTemporaryDir noLibrary;
    QVERIFY(noLibrary.isValid());
    rig.bladeDLL()->setDLLLocation(noLibrary.path());

    rig.prompt.answerYes();
    rig.driver->tbbtnStartEncodeClick();
    QCoreApplication::processEvents();
    QCOMPARE(rig.prompt.questions, QStringList{AddAllQuestion});
    QVERIFY(rig.prompt.errors.isEmpty());
    QCOMPARE(entries(rig.lists.Queue()), QStringList{input});
    QVERIFY(!rig.lists.FirstQueuedTrack()->EncodeStarted);
    QVERIFY(!rig.bladeDLL()->currentWorker());
    QVERIFY(rig.idle());
    QVERIFY(!QFile::exists(mp3For(input)));

    // With the library back in place the next press encodes the track.
    rig.bladeDLL()->setDLLLocation(QString());
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCOMPARE(rig.prompt.questions.size(), 1);
    QVERIFY(rig.prompt.errors.isEmpty());
    const QString problem = mp3Problem(mp3For(input), 1.0, 2, 440.0);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestQueueDriver::failureToStartNextTrackIsShown()
{
    Rig rig;
    const QString first = tone(QStringLiteral("first.wav"), 1.0);
    const QString second = tone(QStringLiteral("second.wav"), 1.0);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    rig.enqueue(first);
    rig.enqueue(second);
    QTemporaryDir noLibrary;
    QVERIFY(noLibrary.isValid());

    // The library goes away while the first track is encoded.
    rig.onGauge = [&](int percent) {
        if (percent > 0)
            rig.bladeDLL()->setDLLLocation(noLibrary.path());
    };
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.prompt.errors.size(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);

    QCOMPARE(rig.prompt.errors.first(),
             QStringLiteral("Unable to load BLade DLL :") + noLibrary.path() + QStringLiteral("/BLADEENC.DLL"));
    QCOMPARE(entries(rig.lists.Done()), QStringList{first});
    QCOMPARE(entries(rig.lists.Queue()), QStringList{second});
    QVERIFY(!rig.lists.FirstQueuedTrack()->EncodeStarted);
    QVERIFY(!QFile::exists(mp3For(second)));

    rig.onGauge = nullptr;
    rig.bladeDLL()->setDLLLocation(QString());
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 2, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCOMPARE(rig.prompt.errors.size(), 1);
}

void TestQueueDriver::editedInputNameEndsTheRun()
{
    Rig rig;
    const QString added = tone(QStringLiteral("added.wav"), 1.0, 440.0);
    const QString edited = tone(QStringLiteral("edited.wav"), 1.0, 880.0);
    const QString after = tone(QStringLiteral("after.wav"), 1.0, 440.0);
    QVERIFY(!added.isEmpty() && !edited.isEmpty() && !after.isEmpty());
    // The details panel changed the input name before the track was queued.
    TfileInfo *hold = rig.hold(added);
    hold->InputFileName = QStringLiteral("edited.wav");
    rig.hold(after);

    rig.prompt.answerYes();
    rig.driver->tbbtnStartEncodeClick();
    QCOMPARE(rig.bladeDLL()->getFileIn(), edited);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(rig.gauge.isEmpty() ? -1 : rig.gauge.last(), 0, WaitMs);
    QCoreApplication::processEvents();

    // Encoded from the edited name into the track's own output name ...
    QCOMPARE(foldRepeats(rig.statusTexts), QStringList{encoding(edited)});
    const QString problem = mp3Problem(mp3For(added), 1.0, 2, 880.0);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // ... but not found under it in the Queue: the track stays, untouched, and the run ends.
    QCOMPARE(entries(rig.lists.Queue()), (QStringList{added, after}));
    QCOMPARE(rig.lists.FirstQueuedTrack(), hold);
    QVERIFY(!hold->EncodeStarted && !hold->Encoding);
    QVERIFY(hold->StartTime.isEmpty() && hold->EndTime.isEmpty());
    QVERIFY(rig.lists.Done()->isEmpty());
    QVERIFY(!QFile::exists(mp3For(after)));
    QVERIFY(rig.prompt.errors.isEmpty());
}

void TestQueueDriver::useDLLShowsVersion()
{
    Rig rig;
    QLabel *version = rig.page.stxtDLLVersion();
    // As the window's FormShow runs it: no worker yet.
    rig.driver->chbxUseDLLClick();
    QCOMPARE(version->text(), QStringLiteral("N/A"));

    const QString input = tone(QStringLiteral("v.wav"), 1.0);
    QVERIFY(!input.isEmpty());
    rig.enqueue(input);
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    // Nothing refreshes it during or after a run.
    QCOMPARE(version->text(), QStringLiteral("N/A"));

    // Run again, it shows the version the last worker read.
    rig.driver->chbxUseDLLClick();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$")).match(version->text()).hasMatch(),
             qPrintable(version->text()));
    QCOMPARE(version->text(), rig.bladeDLL()->GetDLLVersion());

    // A change of the box (as a settings restore makes it) runs the handler;
    // unchecked, it does nothing.
    version->setText(QStringLiteral("before"));
    rig.page.chbxUseDLL()->setChecked(false);
    QCOMPARE(version->text(), QStringLiteral("before"));
    rig.driver->chbxUseDLLClick();
    QCOMPARE(version->text(), QStringLiteral("before"));
    rig.page.chbxUseDLL()->setChecked(true);
    QCOMPARE(version->text(), rig.bladeDLL()->GetDLLVersion());
}

void TestQueueDriver::closingDuringEncode_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("Shutdown") << false;
    QTest::newRow("driver destroyed") << true;
}

void TestQueueDriver::closingDuringEncode()
{
    QFETCH(bool, destroy);
    Rig rig;
    const QString longInput = tone(QStringLiteral("long.wav"), 60.0);
    const QString next = tone(QStringLiteral("next.wav"), 1.0);
    QVERIFY(!longInput.isEmpty() && !next.isEmpty());
    rig.enqueue(longInput);
    rig.enqueue(next);
    rig.page.cbxOptionDeleteAfter()->setChecked(true);

    // The window closes while the long track is encoded.
    bool closed = false;
    int statusCalls = -1;
    rig.onGauge = [&](int) {
        if (statusCalls >= 0)
            return;
        statusCalls = 0;
        QMetaObject::invokeMethod(
            &rig.page,
            [&] {
                if (destroy)
                    rig.driver.reset();
                else
                    rig.driver->Shutdown();
                statusCalls = int(rig.statusTexts.size() + rig.gauge.size());
                closed = true;
            },
            Qt::QueuedConnection);
    };
    rig.driver->tbbtnStartEncodeClick();
    QTRY_VERIFY_WITH_TIMEOUT(closed, WaitMs);
    // Whatever the worker had handed over meanwhile is dropped: the worker
    // has been joined, so all of it is in the queue already.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    QCOMPARE(int(rig.statusTexts.size() + rig.gauge.size()), statusCalls);
    QCOMPARE(entries(rig.lists.Queue()), (QStringList{longInput, next}));
    QVERIFY(rig.lists.Done()->isEmpty());
    QVERIFY(rig.lists.QueuedTrackAt(0)->EndTime.isEmpty());
    QVERIFY(!rig.lists.QueuedTrackAt(1)->EncodeStarted);
    // A stopped encode never deletes its input; its MP3 holds what was encoded.
    QVERIFY(QFile::exists(longInput));
    const testaudio::Mp3Info partial = testaudio::decodeMp3(mp3For(longInput));
    QVERIFY2(partial.ok, qPrintable(partial.error));
    QVERIFY2(partial.seconds() < 50.0, qPrintable(QString::number(partial.seconds())));
    QVERIFY(!QFile::exists(mp3For(next)));
    QVERIFY(rig.prompt.errors.isEmpty());

    if (!destroy) {
        // After closing began, Start Encoding does nothing either.
        rig.hold(next);
        rig.driver->tbbtnStartEncodeClick();
        QCoreApplication::processEvents();
        QVERIFY(rig.prompt.questions.isEmpty());
        QVERIFY(rig.driver->isShutDown());
        QVERIFY(!rig.bladeDLL()->currentWorker() || !rig.bladeDLL()->currentWorker()->isRunning());
        QVERIFY(!QFile::exists(mp3For(next)));
    }
}

QTEST_MAIN(TestQueueDriver)
#include "tst_queuedriver.moc"
