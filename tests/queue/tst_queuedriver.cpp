// The queue encoding driver without a window: runs of the Queue through the
// gated fake encoder library on the encoder's worker threads, with the event
// loop running as in the window. The fake records what each stream was given,
// and its gate holds encodes where a test needs them to stay.

#include "GatedLibrary.h"
#include "TestAudio.h"
#include "queue/LocalTimeText.h"
#include "queue/QueueDriver.h"
#include "tracks/TfileInfo.h"
#include "tracks/TrackList.h"
#include "tracks/TrackLists.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Generous: sanitizer builds on a shared machine are slow. Nothing is timed.
// QTRY waits up to three times this before it reports, within the test watchdog.
constexpr int WaitMs = 60000;
constexpr int Rate = 44100;
constexpr int WavPcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int AiffPcm16 = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
const QString AddAllQuestion = QStringLiteral("Would You Like To Add All Of The Files In The Holding Queue?");
// The options of the "Blade" page's boxes as they are on a first run.
const TBladeOptions PageDefaults = {boQuitAfter};

// The driver wired as the window wires it, against the gated fake: the
// questions answered from a script, errors and both status-bar panels recorded.
struct Rig
{
    GatedLibrary fake;
    TrackLists lists;
    QList<bool> answers;
    QStringList questions;
    QStringList captions;
    QStringList errors;
    QStringList statusTexts;
    QList<int> gauge;
    QStringList versions;
    // Runs after each gauge change, inside the driver's progress or end handler.
    std::function<void(int)> onGauge;
    std::unique_ptr<QueueDriver> driver;

    Rig()
    {
        driver = std::make_unique<QueueDriver>(
            &lists,
            [this](const QString &text, const QString &caption) {
                questions << text;
                captions << caption;
                return !answers.isEmpty() && answers.takeFirst();
            },
            [this](const QString &message) { errors << message; });
        driver->setLibraryLocation(fake.location());
        driver->setBladeOptions(PageDefaults);
        QObject::connect(driver.get(), &QueueDriver::statusTextChanged,
                         [this](const QString &text) { statusTexts << text; });
        QObject::connect(driver.get(), &QueueDriver::gaugeChanged, [this](int percent) {
            gauge << percent;
            if (onGauge)
                onGauge(percent);
        });
        QObject::connect(driver.get(), &QueueDriver::versionTextChanged,
                         [this](const QString &text) { versions << text; });
    }
    ~Rig()
    {
        // A test that stopped early must not leave a worker held at the gate
        // while the driver waits for it.
        fake.hold(false);
        driver.reset();
    }

    bool idle() const { return !driver->isEncoding(); }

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

// Sample values a stereo tone of these seconds hands to the library.
quint64 stereoSamples(double seconds)
{
    return quint64(qRound64(seconds * Rate)) * 2;
}

// Empty when the output holds what the fake gives back for a whole encode
// (its chunks' bytes and the flush); otherwise what is wrong with it.
QString outputProblem(const QString &path, quint64 samples)
{
    const GateScript script = GatedLibrary::defaults();
    const quint64 chunks = (samples + script.samplesPerChunk - 1) / script.samplesPerChunk;
    const qint64 expected = qint64(chunks * script.bytesPerChunk + script.flushBytes);
    const QFileInfo info(path);
    if (!info.exists())
        return path + QStringLiteral(" is missing");
    if (info.size() != expected)
        return QStringLiteral("%1 holds %2 bytes, not %3").arg(path).arg(info.size()).arg(expected);
    return {};
}

// The gate closed, one track run until it waits inside its first chunk.
bool heldAtGate(Rig &rig, quint32 count)
{
    return QTest::qWaitFor([&] { return rig.fake.waiting() >= count; }, WaitMs);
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

    void startWithNothingDoesNothing();
    void startAnsweredNoEncodesNothing();
    void runEncodesHoldingInItsOrder();
    void deleteWaveAfterEncodeFollowsTheOptions();
    void encodeTakesOptionsAndTrackBitRate();
    void cancelDuringSecondTrack();
    void startDuringRunJoinsTheQueue();
    void failedEncodeKeepsTrackFirst();
    void unloadableLibraryIsShownAtStart_data();
    void unloadableLibraryIsShownAtStart();
    void trackWithoutInputNameFails_data();
    void trackWithoutInputNameFails();
    void noMp3OfTheRunIsReplaced();
    void failureToStartNextTrackIsShown();
    void editedInputNameEndsTheRun();
    void useDLLShowsVersion();
    void closingDuringEncode_data();
    void closingDuringEncode();
    void localTimeTextHasNoZone();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // A stereo tone file in the test's folder; empty when it could not be written.
    QString tone(const QString &name, double seconds, int format = WavPcm16)
    {
        const QString file = path(name);
        return testaudio::writeTone(file, format, Rate, 2, seconds, 440.0) ? file : QString();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestQueueDriver::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(GatedLibrary().isValid());
}

void TestQueueDriver::cleanup()
{
    m_dir.reset();
}

void TestQueueDriver::startWithNothingDoesNothing()
{
    Rig rig;
    rig.driver->tbbtnStartEncodeClick();
    QCoreApplication::processEvents();

    QVERIFY(rig.questions.isEmpty());
    QVERIFY(rig.errors.isEmpty());
    QVERIFY(rig.idle());
    QCOMPARE(rig.fake.opened(), 0u);
    QVERIFY(rig.lists.Holding()->isEmpty() && rig.lists.Queue()->isEmpty() && rig.lists.Done()->isEmpty());
    QVERIFY(rig.statusTexts.isEmpty());
    QVERIFY(rig.gauge.isEmpty());
}

void TestQueueDriver::startAnsweredNoEncodesNothing()
{
    Rig rig;
    QStringList inputs;
    for (const char *name : {"c.wav", "a.wav", "b.wav"}) {
        inputs << tone(QString::fromLatin1(name), 0.2);
        QVERIFY(!inputs.last().isEmpty());
        rig.hold(inputs.last());
    }
    rig.answers << false;
    rig.driver->tbbtnStartEncodeClick();
    QCoreApplication::processEvents();

    QCOMPARE(rig.questions, QStringList{AddAllQuestion});
    QCOMPARE(rig.captions, QStringList{QStringLiteral("Confirm")});
    QCOMPARE(rig.lists.Holding()->count(), 3);
    QVERIFY(rig.lists.Queue()->isEmpty());
    QVERIFY(rig.lists.Done()->isEmpty());
    QVERIFY(rig.idle());
    QCOMPARE(rig.fake.opened(), 0u);
    for (const QString &input : inputs)
        QVERIFY(!QFile::exists(mp3For(input)));
}

void TestQueueDriver::runEncodesHoldingInItsOrder()
{
    Rig rig;
    const QString b = tone(QStringLiteral("b.wav"), 2.0);
    const QString a = tone(QStringLiteral("A.wav"), 1.0);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    rig.hold(b);
    rig.hold(a);

    rig.answers << true;
    const QDateTime before = QDateTime::currentDateTime();
    rig.driver->tbbtnStartEncodeClick();
    QCOMPARE(rig.questions, QStringList{AddAllQuestion});
    QCOMPARE(rig.captions, QStringList{QStringLiteral("Confirm")});
    // A.wav before b.wav: Holding's order, letter case ignored.
    QVERIFY(rig.lists.Holding()->isEmpty());
    QCOMPARE(entries(rig.lists.Queue()), (QStringList{a, b}));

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
    QVERIFY(rig.errors.isEmpty());
    // One stream after the other, A.wav's first, each given all of its audio
    // at the track's own bit rate.
    QCOMPARE(rig.fake.opened(), 2u);
    QCOMPARE(rig.fake.openMost(), 1u);
    QCOMPARE(rig.fake.streamSamples(1), stereoSamples(1.0));
    QCOMPARE(rig.fake.streamSamples(2), stereoSamples(2.0));
    QCOMPARE(rig.fake.streamConfig(1).bitRate, quint16(128));
    QString problem = outputProblem(mp3For(a), stereoSamples(1.0));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    problem = outputProblem(mp3For(b), stereoSamples(2.0));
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

void TestQueueDriver::deleteWaveAfterEncodeFollowsTheOptions()
{
    Rig rig;
    const QString first = tone(QStringLiteral("first.wav"), 0.5);
    const QString second = tone(QStringLiteral("second.wav"), 0.5);
    QVERIFY(!first.isEmpty() && !second.isEmpty());

    rig.driver->setBladeOptions({boDeleteAfter, boQuitAfter});
    rig.enqueue(first);
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QVERIFY(!QFile::exists(first));
    QString problem = outputProblem(mp3For(first), stereoSamples(0.5));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // The options as they are when the next track starts.
    rig.driver->setBladeOptions(PageDefaults);
    rig.enqueue(second);
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 2, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QVERIFY(QFile::exists(second));
    problem = outputProblem(mp3For(second), stereoSamples(0.5));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(rig.questions.isEmpty());
}

void TestQueueDriver::encodeTakesOptionsAndTrackBitRate()
{
    Rig rig;
    const QString input = tone(QStringLiteral("flags.aif"), 0.5, AiffPcm16);
    QVERIFY(!input.isEmpty());

    rig.driver->setBladeOptions({boCopyRight, boPrivate, boMono, boOriginal, boCRC, boAllowOverWrite});
    TfileInfo *track = rig.enqueue(input);
    // Only the low 16 bits of the track's bit rate reach the encoder.
    track->EncodeBitRate = (1 << 16) | 160;

    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QVERIFY(rig.errors.isEmpty());

    const BeStreamConfig config = rig.fake.streamConfig(1);
    QCOMPARE(config.bitRate, quint16(160));
    QCOMPARE(config.channelMode, quint8(BE_MODE_MONO));
    QCOMPARE(config.copyrightFlag, 1u);
    QCOMPARE(config.privateFlag, 1u);
    QCOMPARE(config.originalFlag, 1u);
    QCOMPARE(config.crcFlag, 1u);
    // Mono: the stereo input mixed down to one channel.
    QCOMPARE(rig.fake.streamSamples(1), stereoSamples(0.5) / 2);
}

void TestQueueDriver::cancelDuringSecondTrack()
{
    Rig rig;
    const QString first = tone(QStringLiteral("1.wav"), 0.5);
    const QString second = tone(QStringLiteral("2.wav"), 2.0);
    const QString third = tone(QStringLiteral("3.wav"), 0.5);
    QVERIFY(!first.isEmpty() && !second.isEmpty() && !third.isEmpty());
    for (const QString &input : {first, second, third})
        rig.enqueue(input);
    rig.driver->setBladeOptions({boDeleteAfter, boQuitAfter});

    // Cancel Encoding is pressed while the second track reports progress; the
    // end of the first track sets 0 with the first track's text still shown.
    bool cancelled = false;
    rig.onGauge = [&](int percent) {
        if (!cancelled && percent > 0 && rig.statusTexts.last() == encoding(second)) {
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
    QCOMPARE(rig.fake.opened(), 2u);
    QVERIFY(rig.fake.streamSamples(2) > 0);
    QVERIFY(rig.fake.streamSamples(2) < stereoSamples(2.0));
    QVERIFY(QFileInfo(mp3For(second)).size() > 0);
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
    const QString problem = outputProblem(mp3For(third), stereoSamples(0.5));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(rig.questions.isEmpty());
    QVERIFY(rig.errors.isEmpty());
}

void TestQueueDriver::startDuringRunJoinsTheQueue()
{
    Rig rig;
    const QString running = tone(QStringLiteral("running.wav"), 0.5);
    const QString later1 = tone(QStringLiteral("later-b.wav"), 0.5);
    const QString later2 = tone(QStringLiteral("later-A.aif"), 0.5, AiffPcm16);
    QVERIFY(!running.isEmpty() && !later1.isEmpty() && !later2.isEmpty());
    rig.enqueue(running);

    // The first track is held inside its first chunk while the user adds two
    // files and presses Start Encoding again, answering Yes.
    rig.fake.hold(true);
    rig.driver->tbbtnStartEncodeClick();
    QVERIFY(rig.questions.isEmpty()); // Holding was empty
    QVERIFY(heldAtGate(rig, 1));
    rig.hold(later1);
    rig.hold(later2);
    rig.answers << true;
    rig.driver->tbbtnStartEncodeClick();
    QCOMPARE(rig.questions, QStringList{AddAllQuestion});
    // The new tracks joined behind the running one, and no second encode began.
    QCOMPARE(entries(rig.lists.Queue()), (QStringList{running, later2, later1}));
    QCOMPARE(rig.fake.opened(), 1u);

    rig.fake.hold(false);
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 3, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    // One encode after the other, in Queue order.
    QCOMPARE(rig.fake.openMost(), 1u);
    QCOMPARE(foldRepeats(rig.statusTexts), (QStringList{encoding(running), encoding(later2), encoding(later1)}));
    QCOMPARE(gaugeRuns(rig.gauge).size(), 3);
    QVERIFY(rig.lists.Holding()->isEmpty());
    QVERIFY(rig.lists.Queue()->isEmpty());
    QVERIFY(rig.errors.isEmpty());
}

void TestQueueDriver::failedEncodeKeepsTrackFirst()
{
    Rig rig;
    const QString failing = tone(QStringLiteral("failing.wav"), 0.5);
    const QString next = tone(QStringLiteral("next.wav"), 0.5);
    QVERIFY(!failing.isEmpty() && !next.isEmpty());
    TfileInfo *track = rig.enqueue(failing);
    track->OutputPathName = path(QStringLiteral("missing")) + QLatin1Char('/');
    rig.enqueue(next);
    const QString output = track->OutputPathName + track->OutputFileName;

    const QDateTime before = QDateTime::currentDateTime();
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.errors.size(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCoreApplication::processEvents();
    const QDateTime after = QDateTime::currentDateTime();

    // The worker's own message, through the error box.
    QCOMPARE(rig.errors, QStringList{QStringLiteral("Error Creating Outfile : ") + output});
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
    QCOMPARE(rig.errors.size(), 1);
    QCOMPARE(entries(rig.lists.Done()), (QStringList{failing, next}));
    const QString problem = outputProblem(mp3For(failing), stereoSamples(0.5));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestQueueDriver::unloadableLibraryIsShownAtStart_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<bool>("locationInMessage");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing") << QString() << true << QStringLiteral("Unable to load BLade DLL :");
    QTest::newRow("not a library") << QStringLiteral("This is not a shared library.\n") << true
                                   << QStringLiteral("Unable to load BLade DLL :");
    QTest::newRow("an entry point missing")
        << QStringLiteral("gated-noversion") << false << QStringLiteral("Unable to get BladeEnc interface");
}

void TestQueueDriver::unloadableLibraryIsShownAtStart()
{
    QFETCH(QString, library);
    QFETCH(bool, locationInMessage);
    QFETCH(QString, message);

    Rig rig;
    const QString input = tone(QStringLiteral("waiting.wav"), 0.5);
    QVERIFY(!input.isEmpty());
    rig.hold(input);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString location = folder.path();
    if (library == QLatin1String("gated-noversion")) {
        location = QFileInfo(rig.fake.location()).absolutePath() + QLatin1Char('/') + library;
        QVERIFY(QFile::exists(location + QStringLiteral("/BLADEENC.DLL")));
    } else if (!library.isEmpty()) {
        QFile file(folder.filePath(QStringLiteral("BLADEENC.DLL")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(library.toUtf8());
    }
    rig.driver->setLibraryLocation(location);

    // Start Encoding says why nothing happens, with the loader's message.
    rig.answers << true;
    rig.driver->tbbtnStartEncodeClick();
    QCoreApplication::processEvents();
    QCOMPARE(rig.questions, QStringList{AddAllQuestion});
    if (locationInMessage)
        message += location + QStringLiteral("/BLADEENC.DLL");
    QCOMPARE(rig.errors, QStringList{message});
    // The track stays queued, untouched.
    QCOMPARE(entries(rig.lists.Queue()), QStringList{input});
    QVERIFY(!rig.lists.FirstQueuedTrack()->EncodeStarted);
    QVERIFY(rig.idle());
    QVERIFY(!QFile::exists(mp3For(input)));

    // With the library back in place the next press encodes the track.
    rig.driver->setLibraryLocation(rig.fake.location());
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCOMPARE(rig.questions.size(), 1);
    QCOMPARE(rig.errors.size(), 1);
    const QString problem = outputProblem(mp3For(input), stereoSamples(0.5));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestQueueDriver::trackWithoutInputNameFails_data()
{
    QTest::addColumn<bool>("emptySection");
    QTest::newRow("empty batch section") << true;
    QTest::newRow("input name cleared") << false;
}

void TestQueueDriver::trackWithoutInputNameFails()
{
    QFETCH(bool, emptySection);
    Rig rig;
    const QString next = tone(QStringLiteral("next.wav"), 0.5);
    QVERIFY(!next.isEmpty());
    TrackPtr nameless = emptySection ? std::make_unique<TfileInfo>() : MakeTrackFromFile(path("named.wav"));
    nameless->InputFileName.clear();
    TfileInfo *record = nameless.get();
    rig.lists.AddToQueue(std::move(nameless));
    rig.enqueue(next);

    rig.driver->tbbtnStartEncodeClick();
    QCoreApplication::processEvents();
    // The run stops at once and says why, instead of waiting for ever.
    QCOMPARE(rig.errors.size(), 1);
    QVERIFY2(rig.errors.first().contains(QStringLiteral("no input file name")), qPrintable(rig.errors.first()));
    if (!emptySection)
        QVERIFY2(rig.errors.first().contains(path("named.wav")), qPrintable(rig.errors.first()));
    QVERIFY(rig.idle());
    QCOMPARE(rig.fake.opened(), 0u);
    QCOMPARE(rig.lists.FirstQueuedTrack(), record);
    QVERIFY(!record->Encoding && !record->EncodeStarted);
    rig.lists.Queue()->setCurrentIndex(0);
    QVERIFY(rig.lists.CanDequeue());

    // Taken out of the Queue, the run goes on with the next track.
    rig.lists.DequeueSelected();
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCOMPARE(rig.errors.size(), 1);
}

void TestQueueDriver::noMp3OfTheRunIsReplaced()
{
    Rig rig;
    // song.wav and song.aiff in one folder both make song.mp3.
    const QString wav = tone(QStringLiteral("song.wav"), 0.5);
    const QString aiff = tone(QStringLiteral("song.aiff"), 1.0, AiffPcm16);
    QVERIFY(!wav.isEmpty() && !aiff.isEmpty());
    const QString mp3 = path(QStringLiteral("song.mp3"));
    rig.enqueue(wav);
    TfileInfo *second = rig.enqueue(aiff);
    QCOMPARE(second->OutputPathName + second->OutputFileName, mp3);
    rig.driver->setBladeOptions({boDeleteAfter, boAllowOverWrite, boQuitAfter});

    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.errors.size(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCoreApplication::processEvents();

    // The second track fails before it starts, naming the MP3 and both inputs.
    const QString message = rig.errors.first();
    for (const QString &name : {mp3, wav, aiff})
        QVERIFY2(message.contains(name), qPrintable(message));
    QCOMPARE(entries(rig.lists.Done()), QStringList{wav});
    QCOMPARE(entries(rig.lists.Queue()), QStringList{aiff});
    QVERIFY(!second->EncodeStarted && !second->Encoding);
    QCOMPARE(rig.fake.opened(), 1u);
    // The first MP3 is whole, the first input gone as asked, the second kept.
    QString problem = outputProblem(mp3, stereoSamples(0.5));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(!QFile::exists(wav));
    QVERIFY(QFile::exists(aiff));

    // Start Encoding again goes on with the same run: still refused.
    rig.driver->tbbtnStartEncodeClick();
    QCoreApplication::processEvents();
    QCOMPARE(rig.errors.size(), 2);
    QCOMPARE(rig.fake.opened(), 1u);
    problem = outputProblem(mp3, stereoSamples(0.5));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // Given a name of its own, it is encoded.
    second->OutputFileName = QStringLiteral("song-aiff.mp3");
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 2, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    problem = outputProblem(path(QStringLiteral("song-aiff.mp3")), stereoSamples(1.0));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(rig.errors.size(), 2);

    // With the Queue done the run is over: a later run may write song.mp3 again.
    const QString again = tone(QStringLiteral("song.wav"), 0.5);
    QVERIFY(!again.isEmpty());
    rig.enqueue(again);
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 3, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCOMPARE(rig.errors.size(), 2);
}

void TestQueueDriver::failureToStartNextTrackIsShown()
{
    Rig rig;
    const QString first = tone(QStringLiteral("first.wav"), 0.5);
    const QString second = tone(QStringLiteral("second.wav"), 0.5);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    rig.enqueue(first);
    rig.enqueue(second);
    QTemporaryDir noLibrary;
    QVERIFY(noLibrary.isValid());

    // The library goes away while the first track is encoded.
    rig.onGauge = [&](int percent) {
        if (percent > 0)
            rig.driver->setLibraryLocation(noLibrary.path());
    };
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.errors.size(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);

    QCOMPARE(rig.errors.first(),
             QStringLiteral("Unable to load BLade DLL :") + noLibrary.path() + QStringLiteral("/BLADEENC.DLL"));
    QCOMPARE(entries(rig.lists.Done()), QStringList{first});
    QCOMPARE(entries(rig.lists.Queue()), QStringList{second});
    QVERIFY(!rig.lists.FirstQueuedTrack()->EncodeStarted);
    QVERIFY(!QFile::exists(mp3For(second)));

    rig.onGauge = nullptr;
    rig.driver->setLibraryLocation(rig.fake.location());
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 2, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCOMPARE(rig.errors.size(), 1);
}

void TestQueueDriver::editedInputNameEndsTheRun()
{
    Rig rig;
    const QString added = tone(QStringLiteral("added.wav"), 0.5);
    const QString edited = tone(QStringLiteral("edited.wav"), 1.0);
    const QString after = tone(QStringLiteral("after.wav"), 0.5);
    QVERIFY(!added.isEmpty() && !edited.isEmpty() && !after.isEmpty());
    // The details panel changed the input name before the track was queued.
    TfileInfo *hold = rig.hold(added);
    hold->InputFileName = QStringLiteral("edited.wav");
    rig.hold(after);

    rig.answers << true;
    rig.driver->tbbtnStartEncodeClick();
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(rig.gauge.isEmpty() ? -1 : rig.gauge.last(), 0, WaitMs);
    QCoreApplication::processEvents();

    // Encoded from the edited name into the track's own output name ...
    QCOMPARE(foldRepeats(rig.statusTexts), QStringList{encoding(edited)});
    QCOMPARE(rig.fake.opened(), 1u);
    QCOMPARE(rig.fake.streamSamples(1), stereoSamples(1.0));
    const QString problem = outputProblem(mp3For(added), stereoSamples(1.0));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // ... but not found under it in the Queue: the track stays, untouched, and the run ends.
    QCOMPARE(entries(rig.lists.Queue()), (QStringList{added, after}));
    QCOMPARE(rig.lists.FirstQueuedTrack(), hold);
    QVERIFY(!hold->EncodeStarted && !hold->Encoding);
    QVERIFY(hold->StartTime.isEmpty() && hold->EndTime.isEmpty());
    QVERIFY(rig.lists.Done()->isEmpty());
    QVERIFY(!QFile::exists(mp3For(after)));
    QVERIFY(rig.errors.isEmpty());
}

void TestQueueDriver::useDLLShowsVersion()
{
    Rig rig;
    // As the window's FormShow runs it: no worker yet.
    rig.driver->chbxUseDLLClick(true);
    QCOMPARE(rig.versions, QStringList{QStringLiteral("N/A")});

    const QString input = tone(QStringLiteral("v.wav"), 0.2);
    QVERIFY(!input.isEmpty());
    rig.enqueue(input);
    rig.driver->tbbtnStartEncodeClick();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    // Nothing refreshes it during or after a run.
    QCOMPARE(rig.versions.size(), 1);

    // Run again, it shows the version the last worker read; unchecked, nothing.
    rig.driver->chbxUseDLLClick(true);
    QCOMPARE(rig.versions, (QStringList{QStringLiteral("N/A"), QStringLiteral("9.12")}));
    rig.driver->chbxUseDLLClick(false);
    QCOMPARE(rig.versions.size(), 2);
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
    const QString longInput = tone(QStringLiteral("long.wav"), 10.0);
    const QString next = tone(QStringLiteral("next.wav"), 0.5);
    QVERIFY(!longInput.isEmpty() && !next.isEmpty());
    rig.enqueue(longInput);
    rig.enqueue(next);
    rig.driver->setBladeOptions({boDeleteAfter, boQuitAfter});

    // The window closes while the long track is encoded.
    bool closed = false;
    int statusCalls = -1;
    rig.onGauge = [&](int) {
        if (statusCalls >= 0)
            return;
        statusCalls = 0;
        QMetaObject::invokeMethod(
            &rig.lists,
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
    // Whatever the worker had handed over meanwhile is dropped.
    QCoreApplication::processEvents();

    QCOMPARE(int(rig.statusTexts.size() + rig.gauge.size()), statusCalls);
    QCOMPARE(entries(rig.lists.Queue()), (QStringList{longInput, next}));
    QVERIFY(rig.lists.Done()->isEmpty());
    QVERIFY(rig.lists.QueuedTrackAt(0)->EndTime.isEmpty());
    QVERIFY(!rig.lists.QueuedTrackAt(1)->EncodeStarted);
    // A stopped encode never deletes its input; its MP3 holds what was encoded.
    QVERIFY(QFile::exists(longInput));
    QCOMPARE(rig.fake.opened(), 1u);
    QVERIFY(rig.fake.streamSamples(1) < stereoSamples(10.0));
    QCOMPARE(rig.fake.openNow(), 0u);
    QVERIFY(!QFile::exists(mp3For(next)));
    QVERIFY(rig.errors.isEmpty());

    if (!destroy) {
        // After closing began, Start Encoding does nothing either.
        rig.hold(next);
        rig.driver->tbbtnStartEncodeClick();
        QCoreApplication::processEvents();
        QVERIFY(rig.questions.isEmpty());
        QVERIFY(rig.driver->isShutDown());
        QCOMPARE(rig.fake.opened(), 1u);
        QVERIFY(!QFile::exists(mp3For(next)));
    }
}

void TestQueueDriver::localTimeTextHasNoZone()
{
    const QDateTime when(QDate(2026, 12, 16), QTime(21, 5, 7));
    const QString text = localDateTimeText(when);
    const QLocale locale = QLocale::system();
    QVERIFY(text.startsWith(locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')));
    QVERIFY2(!text.contains(when.timeZoneAbbreviation()), qPrintable(text));
    // The text reads back into the same moment with the same formats.
    const QString format = locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + longTimeFormat();
    QDateTime back = locale.toDateTime(text, format);
    QVERIFY2(back.isValid(), qPrintable(text + " / " + format));
    QCOMPARE(back.time(), when.time());
}

QTEST_GUILESS_MAIN(TestQueueDriver)
#include "tst_queuedriver.moc"
