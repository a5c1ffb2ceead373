// The queue encoding driver without a window: runs of the Queue through the
// fake encoder library on the encoder's worker threads, with the event loop
// running as in the window. The fake records what each stream was given,
// and its gate holds encodes where a test needs them to stay.

#include "ChunkFile.h"
#include "FakeLibrary.h"
#include "TestAudio.h"
#include "TestFolders.h"
#include "queue/LocalTimeText.h"
#include "queue/QueueDriver.h"
#include "queue/RunStatus.h"
#include "tags/Mp3InputRecord.h"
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
#include <QThread>

#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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
const BladeOptionSet PageDefaults = {boQuitAfter};

// The driver wired as the window wires it, against the fake library: the
// questions answered from a script, errors and both status-bar panels recorded.
struct Rig
{
    FakeLibrary fake;
    TrackLists lists;
    QList<bool> answers;
    QStringList questions;
    QStringList captions;
    QStringList errors;
    QStringList statusTexts;
    QList<int> gauge;
    QStringList versions;
    QList<RunStatus> statuses;
    int runsFinished = 0;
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
        QObject::connect(driver.get(), &QueueDriver::runStatusChanged,
                         [this](const RunStatus &status) { statuses << status; });
        QObject::connect(driver.get(), &QueueDriver::runFinished, [this] { ++runsFinished; });
    }
    ~Rig()
    {
        // A test that stopped early must not leave a worker held at the gate
        // while the driver waits for it.
        fake.hold(false);
        driver.reset();
    }

    bool idle() const { return !driver->isEncoding(); }
    // The tracks of the Queue marked as being encoded.
    QStringList encodingEntries() const
    {
        QStringList texts;
        for (int i = 0; i < lists.Queue()->count(); ++i) {
            if (lists.Queue()->at(i)->Encoding)
                texts << lists.Queue()->text(i);
        }
        return texts;
    }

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
    const FakeScript script = FakeLibrary::defaults();
    const quint64 chunks = (samples + script.samplesPerChunk - 1) / script.samplesPerChunk;
    const qint64 expected = qint64(chunks * script.bytesPerChunk + script.flushBytes);
    const QFileInfo info(path);
    if (!info.exists())
        return path + QStringLiteral(" is missing");
    // The audio follows the ID3v2 tag that holds the record of its input.
    const QByteArray bytes = TestFolders::fileBytes(path);
    qint64 tag = 0;
    if (bytes.startsWith("ID3") && bytes.size() >= 10) {
        for (int i = 6; i < 10; ++i)
            tag = (tag << 7) | (uchar(bytes[i]) & 0x7f);
        tag += 10;
    }
    if (info.size() - tag != expected)
        return QStringLiteral("%1 holds %2 bytes of audio, not %3").arg(path).arg(info.size() - tag).arg(expected);
    if (!readMp3TagFacts(path).record)
        return path + QStringLiteral(" holds no record of its input");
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

// A 1.5 s tone of 1 kHz at level (of full scale) in both channels, with an
// album tag when one is given; false when it cannot be written.
bool albumTone(const QString &path, double level, const QString &album)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
        !TestAudio::writeTone(path, WavPcm16, Rate, 2, 1.5, 1000.0, level))
        return false;
    if (album.isEmpty())
        return true;
    TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData());
    file.ID3v2Tag()->setAlbum(TagLib::String(album.toStdString(), TagLib::String::UTF8));
    return file.save() && TestAudio::settleFile(path);
}

// BS.1770's gated loudness of tracks of one length that each hold a steady
// 1 kHz tone in both channels, at the levels given: every block of a track
// reads 20 log10(level) LUFS; blocks under -70 LUFS go, then those more than
// 10 LU under the loudness of the rest.
double gatedLufs(const QList<double> &levels)
{
    const auto loudness = [](const QList<double> &energies) {
        double sum = 0;
        for (double energy : energies)
            sum += energy;
        return 10 * std::log10(sum / energies.size());
    };
    QList<double> energies;
    for (double level : levels) {
        if (20 * std::log10(level) > -70)
            energies << level * level;
    }
    const double relativeGate = loudness(energies) - 10;
    QList<double> kept;
    for (double energy : energies) {
        if (10 * std::log10(energy) > relativeGate)
            kept << energy;
    }
    return loudness(kept);
}

// The text of the MP3's TXXX frame of that description; empty without one.
QString userText(const QString &mp3, const char *description)
{
    TagLib::MPEG::File file(QFile::encodeName(mp3).constData());
    const auto *frame =
        file.hasID3v2Tag() ? TagLib::ID3v2::UserTextIdentificationFrame::find(file.ID3v2Tag(), description) : nullptr;
    return frame && frame->fieldList().size() > 1 ? QString::fromUtf8(frame->fieldList()[1].toCString(true))
                                                  : QString();
}

// Empty when the MP3's album gain and peak are those of a ReplayGain 2.0
// album at lufs with that peak (within 0.1 dB and 0.005); otherwise what they are.
QString albumGainProblem(const QString &mp3, double lufs, double peak)
{
    const QString gainText = userText(mp3, "REPLAYGAIN_ALBUM_GAIN");
    const QString peakText = userText(mp3, "REPLAYGAIN_ALBUM_PEAK");
    const double expected = -18.0 - lufs;
    bool gainOk = false;
    bool peakOk = false;
    const double gain = gainText.endsWith(QLatin1String(" dB")) ? gainText.chopped(3).toDouble(&gainOk) : 0;
    const double measuredPeak = peakText.toDouble(&peakOk);
    if (gainOk && peakOk && std::abs(gain - expected) < 0.1 && std::abs(measuredPeak - peak) < 0.005)
        return {};
    return QStringLiteral("%1: album gain '%2', peak '%3'; expected %4 dB, %5")
        .arg(mp3, gainText, peakText)
        .arg(expected, 0, 'f', 2)
        .arg(peak);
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
    void failedEncodeKeepsTrackFirst_data();
    void failedEncodeKeepsTrackFirst();
    void unloadableLibraryIsShownAtStart_data();
    void unloadableLibraryIsShownAtStart();
    void trackWithoutInputNameFails_data();
    void trackWithoutInputNameFails();
    void refusedInputFailsAndIsKept_data();
    void refusedInputFailsAndIsKept();
    void noMp3OfTheRunIsReplaced_data();
    void noMp3OfTheRunIsReplaced();
    void failureToStartNextTrackIsShown();
    void editedInputNameEndsTheRun();
    void useDLLShowsVersion();
    void closingDuringEncode_data();
    void closingDuringEncode();
    void localTimeTextHasNoZone();

    void encodeAtOnceRange_data();
    void encodeAtOnceRange();
    void tracksEncodeAtOnce();
    void cancelStopsEveryEncode();
    void failureEndsOnlyItsTrack();
    void twoInFlightNeverWriteOneMp3();
    void tracksSharingFilesWait_data();
    void tracksSharingFilesWait();
    void runProgressOfAParallelRun();
    void runProgressOfALongQueue();
    void runStatusArithmetic_data();
    void runStatusArithmetic();
    void closingDuringParallelRun();
    void parallelRunWithTheRealLibrary();
    void qualityReachesEveryTrack();
    void albumGainOfARun();
    void albumSplitAcrossRuns();
    void changedMp3KeepsItsTrackGain();
    void keptInputIsToldBeforeItsTrackEnds();
    void existingMp3Policy_data();
    void existingMp3Policy();
    void stopFlagEndsARowOfRefusals();
    void missingInputsFailAtOnceInQueueOrder();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // A stereo tone file in the test's folder; empty when it could not be written.
    QString tone(const QString &name, double seconds, int format = WavPcm16)
    {
        const QString file = path(name);
        return TestAudio::writeTone(file, format, Rate, 2, seconds, 440.0) ? file : QString();
    }

    // a.wav, b.wav and c.wav, each `seconds` long, in the Queue in that
    // order; empty when a file could not be written.
    QStringList queueTones(Rig &rig, double seconds)
    {
        QStringList inputs;
        for (const char *name : {"a.wav", "b.wav", "c.wav"}) {
            inputs << tone(QString::fromLatin1(name), seconds);
            if (inputs.last().isEmpty())
                return {};
            rig.enqueue(inputs.last());
        }
        return inputs;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Inputs deleted after their encode go to this Trash, not the user's.
    std::unique_ptr<TestFolders::TrashHome> m_home;
};

void TestQueueDriver::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_home = std::make_unique<TestFolders::TrashHome>();
    QVERIFY(m_home->isValid());
    QVERIFY(FakeLibrary().isValid());
}

void TestQueueDriver::cleanup()
{
    m_dir.reset();
    m_home.reset();
}

void TestQueueDriver::startWithNothingDoesNothing()
{
    Rig rig;
    rig.driver->startEncoding();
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
    rig.driver->startEncoding();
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
    rig.driver->startEncoding();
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
        QVERIFY2(stampedBetween(track->StartTime(), before, after), qPrintable(track->StartTime()));
        QVERIFY2(stampedBetween(track->EndTime(), before, after), qPrintable(track->EndTime()));
    }
    QVERIFY(rig.errors.isEmpty());
    // One stream after the other, A.wav's first, each given all of its audio
    // at the track's own bit rate.
    QCOMPARE(rig.fake.opened(), 2u);
    QCOMPARE(rig.fake.openMost(), 1u);
    QCOMPARE(rig.fake.streamSamples(1), stereoSamples(1.0));
    QCOMPARE(rig.fake.streamSamples(2), stereoSamples(2.0));
    QCOMPARE(quint16(rig.fake.streamConfig(1).bitRate), quint16(128));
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
    const QString third = tone(QStringLiteral("third.wav"), 0.5);
    QVERIFY(!first.isEmpty() && !second.isEmpty() && !third.isEmpty());
    QStringList removed; // "INPUT -> where it went", in order
    connect(rig.driver.get(), &QueueDriver::inputRemoved, [&](const QString &in, bool movedToTrash) {
        removed << QFileInfo(in).fileName() + (movedToTrash ? " -> Trash" : " -> deleted");
    });

    // To the Trash, unless the user chose otherwise.
    rig.driver->setBladeOptions({boDeleteAfter, boQuitAfter});
    rig.enqueue(first);
    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QVERIFY(!QFile::exists(first));
    QString problem = outputProblem(mp3For(first), stereoSamples(0.5));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(m_home->trashedNames(), QStringList{QStringLiteral("first.wav")});
    rig.driver->setDeletePermanently(true);
    rig.enqueue(third);
    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 2, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QVERIFY(!QFile::exists(third));
    QCOMPARE(m_home->trashedNames(), QStringList{QStringLiteral("first.wav")});
    QCOMPARE(removed, (QStringList{QStringLiteral("first.wav -> Trash"), QStringLiteral("third.wav -> deleted")}));

    // The options as they are when the next track starts.
    rig.driver->setBladeOptions(PageDefaults);
    rig.enqueue(second);
    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 3, WaitMs);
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

    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QVERIFY(rig.errors.isEmpty());

    // The record is packed: its fields are copied out before they are compared.
    const BeStreamConfig config = rig.fake.streamConfig(1);
    QCOMPARE(quint16(config.bitRate), quint16(160));
    QCOMPARE(quint8(config.channelMode), quint8(BE_MODE_MONO));
    QCOMPARE(quint32(config.copyrightFlag), 1u);
    QCOMPARE(quint32(config.privateFlag), 1u);
    QCOMPARE(quint32(config.originalFlag), 1u);
    QCOMPARE(quint32(config.crcFlag), 1u);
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
            QMetaObject::invokeMethod(rig.driver.get(), &QueueDriver::cancelEncoding, Qt::QueuedConnection);
        }
    };
    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 2, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCoreApplication::processEvents();

    QVERIFY(cancelled);
    QVERIFY(rig.driver->CancelRequest());
    QCOMPARE(entries(rig.lists.Done()), (QStringList{first, second}));
    QCOMPARE(entries(rig.lists.Queue()), QStringList{third});
    QVERIFY(!rig.lists.FirstQueuedTrack()->EncodeStarted);
    QVERIFY(rig.lists.FirstQueuedTrack()->StartTime().isEmpty());
    QVERIFY(!QFile::exists(mp3For(third)));
    QVERIFY(!QFile::exists(first));
    // The cancelled input stays although "Delete Wave After Encode" is on, and
    // no partial MP3 takes its name; Done says it was cancelled.
    QVERIFY(QFile::exists(second));
    QCOMPARE(rig.fake.opened(), 2u);
    QVERIFY(rig.fake.streamSamples(2) > 0);
    QVERIFY(rig.fake.streamSamples(2) < stereoSamples(2.0));
    QVERIFY(!QFile::exists(mp3For(second)));
    const TfileInfo *cancelledTrack = rig.lists.Done()->at(1);
    QVERIFY(!cancelledTrack->Encoding);
    QVERIFY(!cancelledTrack->EndTime().isEmpty());
    QCOMPARE(int(cancelledTrack->outcome()), int(TfileInfo::Outcome::Cancelled));
    QCOMPARE(int(rig.lists.Done()->at(0)->outcome()), int(TfileInfo::Outcome::Encoded));
    QVERIFY(TrackList::outcomeToolTip(*cancelledTrack).startsWith(QStringLiteral("cancelled: ")));

    // The next Start clears the cancel request and encodes the rest of the Queue.
    rig.onGauge = nullptr;
    rig.driver->startEncoding();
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
    rig.driver->startEncoding();
    QVERIFY(rig.questions.isEmpty()); // Holding was empty
    QVERIFY(heldAtGate(rig, 1));
    rig.hold(later1);
    rig.hold(later2);
    rig.answers << true;
    rig.driver->startEncoding();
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

void TestQueueDriver::failedEncodeKeepsTrackFirst_data()
{
    // The window's choice that only tracks refused before they start go to Done.
    QTest::addColumn<bool>("refusedToDone");
    QTest::newRow("every failure stops the run") << false;
    QTest::newRow("refused tracks to Done") << true;
}

void TestQueueDriver::failedEncodeKeepsTrackFirst()
{
    QFETCH(bool, refusedToDone);
    Rig rig;
    rig.driver->setRefusedTracksToDone(refusedToDone);
    const QString failing = tone(QStringLiteral("failing.wav"), 0.5);
    const QString next = tone(QStringLiteral("next.wav"), 0.5);
    QVERIFY(!failing.isEmpty() && !next.isEmpty());
    TfileInfo *track = rig.enqueue(failing);
    track->OutputPathName = path(QStringLiteral("missing")) + QLatin1Char('/');
    rig.enqueue(next);
    const QString output = track->outputPath();

    const QDateTime before = QDateTime::currentDateTime();
    rig.driver->startEncoding();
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
    QVERIFY2(stampedBetween(track->StartTime(), before, after), qPrintable(track->StartTime()));
    QVERIFY(track->EndTime().isEmpty());
    rig.lists.Queue()->setCurrentIndex(0);
    QVERIFY(rig.lists.CanDequeue());
    QVERIFY(!rig.lists.QueuedTrackAt(1)->EncodeStarted);
    QVERIFY(rig.lists.Done()->isEmpty());
    QVERIFY(QFile::exists(failing));

    // Start Encoding tries that track again.
    track->OutputPathName = m_dir->path() + QLatin1Char('/');
    rig.driver->startEncoding();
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
        << QStringLiteral("noversion") << false << QStringLiteral("Unable to get BladeEnc interface");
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
    if (library == QLatin1String("noversion")) {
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
    rig.driver->startEncoding();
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
    rig.driver->startEncoding();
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
    QTest::addColumn<bool>("refusedToDone");
    QTest::newRow("empty batch section") << true << false;
    QTest::newRow("input name cleared") << false << false;
    // The window: the refused track goes to Done, failed, and the run goes on.
    QTest::newRow("refused to Done") << false << true;
}

void TestQueueDriver::trackWithoutInputNameFails()
{
    QFETCH(bool, emptySection);
    QFETCH(bool, refusedToDone);
    Rig rig;
    rig.driver->setRefusedTracksToDone(refusedToDone);
    QStringList failed;
    QObject::connect(rig.driver.get(), &QueueDriver::trackFailed,
                     [&failed](const QString &, const QString &message) { failed << message; });
    const QString next = tone(QStringLiteral("next.wav"), 0.5);
    QVERIFY(!next.isEmpty());
    TrackPtr nameless = emptySection ? std::make_unique<TfileInfo>() : MakeTrackFromFile(path("named.wav"));
    nameless->setInputFileName(QString());
    TfileInfo *record = nameless.get();
    rig.lists.AddToQueue(std::move(nameless));
    rig.enqueue(next);

    rig.driver->startEncoding();
    QCoreApplication::processEvents();
    if (refusedToDone) {
        // No error box: the failure is told through trackFailed, and the
        // track waits in Done with why.
        QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 2, WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
        QVERIFY(rig.errors.isEmpty());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(rig.lists.Done()->at(0), record);
        QCOMPARE(int(record->outcome()), int(TfileInfo::Outcome::Failed));
        QCOMPARE(record->outcomeReason(), failed.first());
        QVERIFY2(failed.first().contains(QStringLiteral("no input file name")), qPrintable(failed.first()));
        QCOMPARE(int(rig.lists.Done()->at(1)->outcome()), int(TfileInfo::Outcome::Encoded));
        return;
    }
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
    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCOMPARE(rig.errors.size(), 1);
}

void TestQueueDriver::refusedInputFailsAndIsKept_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    // A batch file can name anything: a picture read as raw samples would be
    // encoded as noise, and then deleted.
    QTest::newRow("jpeg") << "jpeg" << QStringLiteral("Unable to encode <in>: it is a JPEG image, not audio");
    // "Caf\xE9.wav" reaches the track as "Caf\uFFFD.wav", the name of another WAV
    // beside it: neither is encoded, neither deleted.
    QTest::newRow("name not UTF-8, beside a file of the substituted name")
        << "latin1" << QStringLiteral("Unable to encode <in>: its name is not valid UTF-8; rename it to encode it");
    // Refused before a worker is asked, with the message the encoder gives
    // an input it cannot open.
    QTest::newRow("missing") << "missing" << QStringLiteral("Error Reading Input File : <in>!");
    QTest::newRow("folder") << "folder" << QStringLiteral("Error Reading Input File : <in>!");
}

void TestQueueDriver::refusedInputFailsAndIsKept()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    Rig rig;
    rig.driver->setBladeOptions({boDeleteAfter, boQuitAfter});
    const QString next = tone(QStringLiteral("next.wav"), 0.5);
    QVERIFY(!next.isEmpty());

    QString input;
    QByteArray bytes;
    std::unique_ptr<TestFolders::RawNamedFile> latin1;
    if (kind == QLatin1String("latin1")) {
        input = tone(QStringLiteral("Caf\uFFFD.wav"), 0.5);
        QVERIFY(!input.isEmpty());
        bytes = TestFolders::fileBytes(input);
        latin1 = std::make_unique<TestFolders::RawNamedFile>(m_dir->path(), "Caf\xE9.wav", bytes);
        QCOMPARE(latin1->path(), input);
    } else if (kind == QLatin1String("jpeg")) {
        input = path(QStringLiteral("cover.jpg"));
        bytes = QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00", 14) + QByteArray(2000, '\x11');
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    } else if (kind == QLatin1String("missing")) {
        input = path(QStringLiteral("gone.wav"));
    } else {
        input = path(QStringLiteral("album.wav"));
        QVERIFY(QDir().mkpath(input));
    }
    TfileInfo *refused = rig.enqueue(input);
    rig.enqueue(next);

    rig.driver->startEncoding();
    QCoreApplication::processEvents();
    QCOMPARE(rig.errors, QStringList{QString(error).replace(QStringLiteral("<in>"), input)});
    QVERIFY(rig.idle());
    QCOMPARE(rig.fake.opened(), 0u);
    QCOMPARE(rig.lists.FirstQueuedTrack(), refused);
    QVERIFY(!refused->EncodeStarted);
    if (!bytes.isEmpty())
        QCOMPARE(TestFolders::fileBytes(input), bytes);
    QVERIFY(!QFile::exists(mp3For(input)));
    if (latin1)
        QVERIFY(latin1->exists());
}

void TestQueueDriver::noMp3OfTheRunIsReplaced_data()
{
    QTest::addColumn<QString>("secondInput");
    // song.wav and song.aiff in one folder both make song.mp3.
    QTest::newRow("same name") << "song.aiff";
    // On a file system that ignores letter case (a FAT stick, a Samba share)
    // Song.mp3 is song.mp3: one output whatever the file system here.
    QTest::newRow("name in other letter case") << "Song.aiff";
}

void TestQueueDriver::noMp3OfTheRunIsReplaced()
{
    QFETCH(QString, secondInput);
    Rig rig;
    const QString wav = tone(QStringLiteral("song.wav"), 0.5);
    const QString aiff = tone(secondInput, 1.0, AiffPcm16);
    QVERIFY(!wav.isEmpty() && !aiff.isEmpty());
    const QString mp3 = path(QStringLiteral("song.mp3"));
    rig.enqueue(wav);
    TfileInfo *second = rig.enqueue(aiff);
    QCOMPARE(second->outputPath().toLower(), mp3.toLower());
    rig.driver->setBladeOptions({boDeleteAfter, boAllowOverWrite, boQuitAfter});

    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.errors.size(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCoreApplication::processEvents();

    // The second track fails before it starts, naming the MP3 and both inputs.
    const QString message = rig.errors.first();
    for (const QString &name : {wav, aiff})
        QVERIFY2(message.contains(name), qPrintable(message));
    QVERIFY2(message.contains(mp3, Qt::CaseInsensitive), qPrintable(message));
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
    rig.driver->startEncoding();
    QCoreApplication::processEvents();
    QCOMPARE(rig.errors.size(), 2);
    QCOMPARE(rig.fake.opened(), 1u);
    problem = outputProblem(mp3, stereoSamples(0.5));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // Given a name of its own, it is encoded.
    second->setOutputFileName(QStringLiteral("song-aiff.mp3"));
    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 2, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    problem = outputProblem(path(QStringLiteral("song-aiff.mp3")), stereoSamples(1.0));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(rig.errors.size(), 2);

    // With the Queue done the run is over: a later run may write song.mp3 again.
    const QString again = tone(QStringLiteral("song.wav"), 0.5);
    QVERIFY(!again.isEmpty());
    rig.enqueue(again);
    rig.driver->startEncoding();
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
    rig.driver->startEncoding();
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
    rig.driver->startEncoding();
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
    hold->setInputFileName(QStringLiteral("edited.wav"));
    rig.hold(after);

    rig.answers << true;
    rig.driver->startEncoding();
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
    QVERIFY(hold->StartTime().isEmpty() && hold->EndTime().isEmpty());
    QVERIFY(rig.lists.Done()->isEmpty());
    QVERIFY(!QFile::exists(mp3For(after)));
    QVERIFY(rig.errors.isEmpty());
}

void TestQueueDriver::useDLLShowsVersion()
{
    Rig rig;
    // As the window's FormShow runs it: no worker yet.
    rig.driver->useLibraryChanged(true);
    QCOMPARE(rig.versions, QStringList{QStringLiteral("N/A")});

    const QString input = tone(QStringLiteral("v.wav"), 0.2);
    QVERIFY(!input.isEmpty());
    rig.enqueue(input);
    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    // Nothing refreshes it during or after a run.
    QCOMPARE(rig.versions.size(), 1);

    // Run again, it shows the version the last worker read; unchecked, nothing.
    rig.driver->useLibraryChanged(true);
    QCOMPARE(rig.versions, (QStringList{QStringLiteral("N/A"), QStringLiteral("9.12")}));
    rig.driver->useLibraryChanged(false);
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
    rig.driver->startEncoding();
    QTRY_VERIFY_WITH_TIMEOUT(closed, WaitMs);
    // Whatever the worker had handed over meanwhile is dropped.
    QCoreApplication::processEvents();

    QCOMPARE(int(rig.statusTexts.size() + rig.gauge.size()), statusCalls);
    QCOMPARE(entries(rig.lists.Queue()), (QStringList{longInput, next}));
    QVERIFY(rig.lists.Done()->isEmpty());
    QVERIFY(rig.lists.QueuedTrackAt(0)->EndTime().isEmpty());
    QVERIFY(!rig.lists.QueuedTrackAt(1)->EncodeStarted);
    // An encode stopped by the closing never deletes its input, and leaves no
    // partial MP3 that a later run could take for a finished one, and no
    // temporary file.
    QVERIFY(QFile::exists(longInput));
    QCOMPARE(rig.fake.opened(), 1u);
    QVERIFY(rig.fake.streamSamples(1) < stereoSamples(10.0));
    QCOMPARE(rig.fake.openNow(), 0u);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("long.wav"), QStringLiteral("next.wav")}));
    QVERIFY(rig.errors.isEmpty());

    if (!destroy) {
        // After closing began, Start Encoding does nothing either.
        rig.hold(next);
        rig.driver->startEncoding();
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

// ---------------------------------------------------------------- several tracks at once

void TestQueueDriver::encodeAtOnceRange_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("kept");
    const int most = QueueDriver::maxEncodeAtOnce();
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("-3") << -3 << 1;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("twice the cores") << most << most;
    QTest::newRow("beyond") << most + 1 << most;
}

void TestQueueDriver::encodeAtOnceRange()
{
    QFETCH(int, asked);
    QFETCH(int, kept);
    QCOMPARE(QueueDriver::defaultEncodeAtOnce(), std::max(1, QThread::idealThreadCount()));
    QCOMPARE(QueueDriver::maxEncodeAtOnce(), 2 * QueueDriver::defaultEncodeAtOnce());
    Rig rig;
    QCOMPARE(rig.driver->encodeAtOnce(), 1);
    rig.driver->setEncodeAtOnce(asked);
    QCOMPARE(rig.driver->encodeAtOnce(), kept);
}

void TestQueueDriver::tracksEncodeAtOnce()
{
    Rig rig;
    const QStringList inputs = queueTones(rig, 0.5);
    QVERIFY(!inputs.isEmpty());
    rig.driver->setEncodeAtOnce(2);

    // Both encodes start before either ends: each waits inside its first chunk.
    rig.fake.hold(true);
    rig.driver->startEncoding();
    QVERIFY(heldAtGate(rig, 2));
    QCOMPARE(rig.fake.openNow(), 2u);
    QTRY_COMPARE_WITH_TIMEOUT(rig.encodingEntries(), (QStringList{inputs[0], inputs[1]}), WaitMs);
    // Panel 0 names how many encode and the first of them in the Queue.
    QCOMPARE(rig.statusTexts.last(), QStringLiteral("Encoding 2 tracks: ") + inputs[0]);
    QVERIFY(rig.driver->percentOf(rig.lists.QueuedTrackAt(0)) >= 0);
    QVERIFY(rig.driver->percentOf(rig.lists.QueuedTrackAt(1)) >= 0);
    QCOMPARE(rig.driver->percentOf(rig.lists.QueuedTrackAt(2)), -1);
    RunStatus status = rig.driver->runStatus();
    QVERIFY(status.running && status.parallel);
    QCOMPARE(status.encoding, 2);
    QCOMPARE(status.tracksInRun, 3);
    QCOMPARE(status.tracksDone, 0);
    // Dequeue is refused for a track being encoded.
    rig.lists.Queue()->setCurrentIndex(1);
    QVERIFY(!rig.lists.CanDequeue());

    rig.fake.hold(false);
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 3, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCOMPARE(rig.fake.openMost(), 2u);
    QCOMPARE(rig.fake.opened(), 3u);
    QVERIFY(rig.errors.isEmpty());
    QCOMPARE(rig.runsFinished, 1);
    QVERIFY(!rig.driver->runStatus().running);
    for (const QString &input : inputs) {
        const QString problem = outputProblem(mp3For(input), stereoSamples(0.5));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!rig.lists.Done()->at(i)->Encoding);
        QVERIFY(!rig.lists.Done()->at(i)->EndTime().isEmpty());
    }
}

void TestQueueDriver::cancelStopsEveryEncode()
{
    Rig rig;
    const QStringList inputs = queueTones(rig, 0.5);
    QVERIFY(!inputs.isEmpty());
    rig.driver->setEncodeAtOnce(2);
    rig.driver->setBladeOptions({boDeleteAfter, boQuitAfter});

    rig.fake.hold(true);
    rig.driver->startEncoding();
    QVERIFY(heldAtGate(rig, 2));
    rig.driver->cancelEncoding();
    // Cancelled, the run is the two tracks still encoding: the third will not start.
    for (const RunStatus &status : {rig.driver->runStatus(), rig.statuses.last()}) {
        QVERIFY(status.running);
        QCOMPARE(status.encoding, 2);
        QCOMPARE(status.tracksInRun, 2);
        QCOMPARE(status.tracksDone, 0);
    }
    rig.fake.hold(false);
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 2, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCoreApplication::processEvents();

    // Both stopped after their current chunk and reached Done with what was
    // encoded; their inputs stay; the third track was never started.
    QCOMPARE(entries(rig.lists.Done()), (QStringList{inputs[0], inputs[1]}));
    QCOMPARE(entries(rig.lists.Queue()), QStringList{inputs[2]});
    QCOMPARE(rig.fake.opened(), 2u);
    for (quint32 n = 1; n <= 2; ++n)
        QVERIFY(rig.fake.streamSamples(n) < stereoSamples(0.5));
    for (const QString &input : inputs)
        QVERIFY(QFile::exists(input));
    QVERIFY(!QFile::exists(mp3For(inputs[2])));
    QVERIFY(!rig.lists.FirstQueuedTrack()->EncodeStarted);
    QCOMPARE(rig.runsFinished, 1);
    QVERIFY(rig.errors.isEmpty());
}

void TestQueueDriver::failureEndsOnlyItsTrack()
{
    Rig rig;
    const QString failing = tone(QStringLiteral("a.wav"), 0.5);
    const QString running = tone(QStringLiteral("b.wav"), 0.5);
    const QString waiting = tone(QStringLiteral("c.wav"), 0.5);
    QVERIFY(!failing.isEmpty() && !running.isEmpty() && !waiting.isEmpty());
    TfileInfo *failed = rig.enqueue(failing);
    failed->OutputPathName = path(QStringLiteral("missing")) + QLatin1Char('/');
    rig.enqueue(running);
    rig.enqueue(waiting);
    rig.driver->setEncodeAtOnce(2);
    rig.driver->setBladeOptions({boDeleteAfter, boQuitAfter});

    // The first track fails while the second is held inside its first chunk.
    rig.fake.hold(true);
    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.errors.size(), 1, WaitMs);
    QVERIFY(heldAtGate(rig, 1));
    QCOMPARE(rig.errors.first(), QStringLiteral("Error Creating Outfile : ") + failed->outputPath());
    QVERIFY(!failed->Encoding);
    QCOMPARE(rig.encodingEntries(), QStringList{running});

    // The other finishes; nothing new starts.
    rig.fake.hold(false);
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCoreApplication::processEvents();
    QCOMPARE(entries(rig.lists.Done()), QStringList{running});
    QCOMPARE(entries(rig.lists.Queue()), (QStringList{failing, waiting}));
    // Two streams: the failing track's (its output is made after its stream
    // opens) and the running one's; the waiting track never opened one.
    QCOMPARE(rig.fake.opened(), 2u);
    QVERIFY(QFile::exists(failing));
    QVERIFY(!QFile::exists(running));
    QVERIFY(QFile::exists(waiting));
    QVERIFY(!rig.lists.QueuedTrackAt(1)->EncodeStarted);
    QCOMPARE(rig.errors.size(), 1);
    QCOMPARE(rig.runsFinished, 1);
}

void TestQueueDriver::twoInFlightNeverWriteOneMp3()
{
    Rig rig;
    const QString wav = tone(QStringLiteral("song.wav"), 0.5);
    const QString aiff = tone(QStringLiteral("song.aiff"), 0.5, AiffPcm16);
    const QString other = tone(QStringLiteral("other.wav"), 0.5);
    QVERIFY(!wav.isEmpty() && !aiff.isEmpty() && !other.isEmpty());
    const QString mp3 = path(QStringLiteral("song.mp3"));
    rig.enqueue(wav);
    rig.enqueue(aiff);
    rig.enqueue(other);
    rig.driver->setEncodeAtOnce(2);
    rig.driver->setBladeOptions({boDeleteAfter, boQuitAfter});

    rig.fake.hold(true);
    rig.driver->startEncoding();
    QVERIFY(heldAtGate(rig, 1));
    // song.aiff would write the song.mp3 that song.wav is writing: it fails
    // at once, and the run starts nothing more.
    QCOMPARE(rig.errors.size(), 1);
    for (const QString &name : {mp3, wav, aiff})
        QVERIFY2(rig.errors.first().contains(name), qPrintable(rig.errors.first()));
    QCOMPARE(rig.fake.opened(), 1u);

    rig.fake.hold(false);
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCOMPARE(entries(rig.lists.Queue()), (QStringList{aiff, other}));
    const QString problem = outputProblem(mp3, stereoSamples(0.5));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(QFile::exists(aiff));
    QVERIFY(QFile::exists(other));
    QCOMPARE(rig.errors.size(), 1);
}

void TestQueueDriver::tracksSharingFilesWait_data()
{
    // The second track's input and output file names; a.wav -> a.mp3 is the first's.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    // Empty: the second track is encoded once the first is through.
    QTest::addColumn<QString>("refused");
    // Once the first is through, its MP3 is refused as an input: an MP3 is
    // not encoded again.
    QTest::newRow("reads the MP3 another writes") << "a.mp3"
                                                  << "second.mp3"
                                                  << "MP3";
    QTest::newRow("the same input twice") << "a.wav"
                                          << "second.mp3"
                                          << "";
    // Once the first is through, the second would replace its input, a WAV:
    // an MP3 never replaces audio of another kind.
    QTest::newRow("writes the file another reads") << "b.wav"
                                                   << "a.wav"
                                                   << "is WAV audio, not an MP3, so it is not replaced";
}

void TestQueueDriver::tracksSharingFilesWait()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, refused);
    Rig rig;
    QVERIFY(!tone(QStringLiteral("a.wav"), 0.5).isEmpty());
    QVERIFY(!tone(QStringLiteral("b.wav"), 0.5).isEmpty());
    const QByteArray firstInput = TestFolders::fileBytes(path(QStringLiteral("a.wav")));
    rig.enqueue(path(QStringLiteral("a.wav")));
    TfileInfo *second = rig.enqueue(path(QStringLiteral("a.wav")));
    second->setInputFileName(input);
    second->setFullName(path(input));
    second->setOutputFileName(output);
    rig.driver->setEncodeAtOnce(2);

    // The second track waits for the first although a place is free: one
    // after the other, as with one track at a time.
    rig.fake.hold(true);
    rig.driver->startEncoding();
    QVERIFY(heldAtGate(rig, 1));
    QCoreApplication::processEvents();
    QCOMPARE(rig.fake.opened(), 1u);
    QCOMPARE(rig.driver->encodingCount(), 1);

    rig.fake.hold(false);
    QTRY_COMPARE_WITH_TIMEOUT(rig.lists.Done()->count(), refused.isEmpty() ? 2 : 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCOMPARE(rig.fake.openMost(), 1u);
    // The first read all of its input before the second began.
    QCOMPARE(rig.fake.streamSamples(1), stereoSamples(0.5));
    if (refused.isEmpty()) {
        QVERIFY(rig.errors.isEmpty());
        QVERIFY(QFileInfo(path(output)).size() > 0);
    } else {
        QCOMPARE(rig.errors.size(), 1);
        QVERIFY2(rig.errors.first().contains(refused), qPrintable(rig.errors.first()));
        QCOMPARE(TestFolders::fileBytes(path(QStringLiteral("a.wav"))), firstInput);
    }
}

void TestQueueDriver::runProgressOfAParallelRun()
{
    Rig rig;
    // The third track is long enough to go on alone for a good while after
    // the others, however the machine shares its cores between the two.
    const QList<double> lengths = {1.0, 0.5, 6.0, 0.5};
    QStringList inputs;
    for (int i = 0; i < lengths.size(); ++i) {
        inputs << tone(QStringLiteral("%1.wav").arg(i), lengths[i]);
        QVERIFY(!inputs.last().isEmpty());
        rig.enqueue(inputs.last());
    }
    rig.driver->setEncodeAtOnce(2);
    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.runsFinished, 1, WaitMs);
    QCOMPARE(rig.lists.Done()->count(), 4);

    // While the run goes on its share of audio done climbs, its tracks count
    // up to all four, and the gauge shows the run's percentage; at its end it
    // is over and the gauge is 0.
    QVERIFY(rig.statuses.size() > 4);
    const RunStatus last = rig.statuses.takeLast();
    QVERIFY(!last.running);
    int percent = 0;
    int done = 0;
    for (const RunStatus &status : std::as_const(rig.statuses)) {
        QVERIFY(status.running && status.parallel);
        QCOMPARE(status.tracksInRun, 4);
        QVERIFY2(status.percent >= percent, qPrintable(QString::number(status.percent)));
        QVERIFY(status.percent <= 100);
        QVERIFY(status.tracksDone >= done);
        QVERIFY(status.encoding <= 2);
        percent = status.percent;
        done = status.tracksDone;
    }
    QVERIFY(percent >= 90);
    QCOMPARE(done, 3);
    QCOMPARE(rig.gauge.last(), 0);
    rig.gauge.removeLast();
    QVERIFY(std::is_sorted(rig.gauge.begin(), rig.gauge.end()));
    QVERIFY(rig.statusTexts.contains(encoding(inputs[2])));
}

void TestQueueDriver::runProgressOfALongQueue()
{
    // More tracks than the driver looks at in one go: their sizes are counted
    // over later turns of the event loop, and tracks that leave the Queue
    // before they were counted leave the run's figures too.
    Rig rig;
    constexpr int queued = 300;
    constexpr int removed = 20;
    for (int i = 0; i < queued; ++i) {
        const QString input = tone(QStringLiteral("%1.wav").arg(i, 3, 10, QLatin1Char('0')), 0.01);
        QVERIFY(!input.isEmpty());
        rig.enqueue(input);
    }
    rig.driver->setEncodeAtOnce(2);
    rig.driver->startEncoding();
    QCOMPARE(rig.driver->runStatus().tracksInRun, queued);
    for (int i = 0; i < removed; ++i)
        rig.lists.Queue()->take(rig.lists.Queue()->count() - 1).reset();
    QCOMPARE(rig.driver->runStatus().tracksInRun, queued - removed);
    rig.statuses.clear();
    QTRY_COMPARE_WITH_TIMEOUT(rig.runsFinished, 1, WaitMs);
    QCOMPARE(rig.lists.Done()->count(), queued - removed);

    // Equal tracks: the share done never falls back, and it reaches the whole
    // run with the last track's last chunk.
    QVERIFY(rig.statuses.size() > 2);
    QVERIFY(!rig.statuses.takeLast().running);
    int percent = 0;
    for (const RunStatus &status : std::as_const(rig.statuses)) {
        QCOMPARE(status.tracksInRun, queued - removed);
        QVERIFY2(status.percent >= percent, qPrintable(QString::number(status.percent)));
        percent = status.percent;
    }
    QCOMPARE(percent, 100);
}

void TestQueueDriver::runStatusArithmetic_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<int>("percent");
    QTest::addColumn<qint64>("secondsLeft");

    QTest::newRow("nothing yet") << qint64(0) << qint64(1000) << qint64(5000) << 0 << qint64(-1);
    QTest::newRow("under a second") << qint64(500) << qint64(1000) << qint64(999) << 50 << qint64(-1);
    QTest::newRow("half in ten seconds") << qint64(500) << qint64(1000) << qint64(10000) << 50 << qint64(10);
    QTest::newRow("rounds the time up") << qint64(3) << qint64(10) << qint64(1000) << 30 << qint64(3);
    QTest::newRow("rounds the share down") << qint64(999) << qint64(1000) << qint64(2000) << 99 << qint64(1);
    QTest::newRow("all done") << qint64(1000) << qint64(1000) << qint64(2000) << 100 << qint64(0);
    QTest::newRow("empty run") << qint64(0) << qint64(0) << qint64(2000) << 0 << qint64(-1);
    // A terabyte collection: no overflow in the products.
    QTest::newRow("a terabyte") << qint64(1) << qint64(1) << qint64(0) << 100 << qint64(-1);
    QTest::newRow("large counts") << (qint64(1) << 40) << (qint64(1) << 42) << qint64(3600000) << 25 << qint64(10800);
}

void TestQueueDriver::runStatusArithmetic()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(qint64, elapsedMs);
    QFETCH(int, percent);
    QFETCH(qint64, secondsLeft);
    QCOMPARE(RunStatus::percentOf(done, total), percent);
    QCOMPARE(RunStatus::estimateSecondsLeft(done, total, elapsedMs), secondsLeft);
    if (secondsLeft >= 0)
        QVERIFY(!RunStatus::timeText(secondsLeft).isEmpty());
    QCOMPARE(RunStatus::timeText(0), QStringLiteral("0:00"));
    QCOMPARE(RunStatus::timeText(65), QStringLiteral("1:05"));
    QCOMPARE(RunStatus::timeText(3599), QStringLiteral("59:59"));
    QCOMPARE(RunStatus::timeText(3600 + 62), QStringLiteral("1:01:02"));
}

void TestQueueDriver::closingDuringParallelRun()
{
    Rig rig;
    const QStringList inputs = queueTones(rig, 5.0);
    QVERIFY(!inputs.isEmpty());
    rig.driver->setEncodeAtOnce(2);
    rig.driver->setBladeOptions({boDeleteAfter, boQuitAfter});

    rig.fake.hold(true);
    rig.driver->startEncoding();
    QVERIFY(heldAtGate(rig, 2));
    // The window closes: both encodes stop after their current chunk and the
    // driver is done with them when Shutdown returns.
    rig.fake.hold(false);
    rig.driver->Shutdown();
    QCOMPARE(rig.fake.openNow(), 0u);
    QCoreApplication::processEvents();

    QCOMPARE(entries(rig.lists.Queue()), inputs);
    QVERIFY(rig.lists.Done()->isEmpty());
    for (const QString &input : inputs)
        QVERIFY(QFile::exists(input));
    for (quint32 n = 1; n <= 2; ++n)
        QVERIFY(rig.fake.streamSamples(n) < stereoSamples(5.0));
    QCOMPARE(rig.fake.opened(), 2u);
    QVERIFY(rig.errors.isEmpty());
}

void TestQueueDriver::parallelRunWithTheRealLibrary()
{
    Rig rig;
    rig.driver->setLibraryLocation(QString()); // BLADEENC.DLL beside the test
    struct Input
    {
        QString path;
        int rate;
        int channels;
        double seconds;
        double frequency;
    };
    QList<Input> inputs = {
        {path(QStringLiteral("a.wav")), 44100, 2, 1.5, 440.0},
        {path(QStringLiteral("b.aif")), 48000, 1, 1.0, 660.0},
        {path(QStringLiteral("c.wav")), 44100, 2, 2.0, 550.0},
    };
    for (const Input &input : inputs) {
        const int format = input.path.endsWith(QLatin1String(".aif")) ? AiffPcm16 : WavPcm16;
        QVERIFY(TestAudio::writeTone(input.path, format, input.rate, input.channels, input.seconds, input.frequency));
        rig.enqueue(input.path);
    }
    rig.driver->setEncodeAtOnce(2);
    rig.driver->setBladeOptions({boDeleteAfter, boQuitAfter});
    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.runsFinished, 1, WaitMs);
    QVERIFY2(rig.errors.isEmpty(), qPrintable(rig.errors.join(QLatin1Char('\n'))));
    QCOMPARE(rig.lists.Done()->count(), 3);

    // Each MP3 holds its own input's audio, whole: its length and its tone.
    for (const Input &input : inputs) {
        const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(mp3For(input.path));
        QVERIFY2(mp3.ok, qPrintable(input.path + QStringLiteral(": ") + mp3.error));
        QCOMPARE(mp3.rate, long(input.rate));
        QCOMPARE(mp3.channels, input.channels);
        QVERIFY2(qAbs(mp3.seconds() - input.seconds) < 2 * 1152.0 / input.rate,
                 qPrintable(QString::number(mp3.seconds())));
        QVERIFY(TestAudio::toneShare(mp3.samples, input.channels, 0, mp3.rate, input.frequency) > 0.8);
        QVERIFY(!QFile::exists(input.path));
    }
}

// The run's quality choice reaches each track's encode, and the ReplayGain 2.0
// gain measured on the input reaches the MP3's ID3v2 tag as players read it,
// while the LAME tag keeps the library's own gain.
void TestQueueDriver::qualityReachesEveryTrack()
{
    Rig rig;
    rig.driver->setLibraryLocation(QString()); // BLADEENC.DLL beside the test
    const QStringList inputs = {path(QStringLiteral("loud.wav")), path(QStringLiteral("quiet.wav"))};
    const double levels[] = {0.8, 0.2};
    QVERIFY(TestAudio::writeTone(inputs[0], WavPcm16, 44100, 2, 1.5, 1000.0, levels[0]));
    QVERIFY(TestAudio::writeTone(inputs[1], WavPcm16, 44100, 2, 1.5, 1000.0, levels[1]));
    for (const QString &input : inputs)
        rig.enqueue(input);
    EncodeQuality quality;
    quality.mode = EncodeQuality::Vbr;
    quality.vbrQuality = 3;
    quality.replayGain = true;
    rig.driver->setQuality(quality);
    rig.driver->setEncodeAtOnce(2);
    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.runsFinished, 1, WaitMs);
    QVERIFY2(rig.errors.isEmpty(), qPrintable(rig.errors.join(QLatin1Char('\n'))));

    for (int i = 0; i < inputs.size(); ++i) {
        const QString &input = inputs[i];
        const QString mp3 = mp3For(input);
        TagLib::MPEG::File file(QFile::encodeName(mp3).constData());
        QVERIFY(file.hasID3v2Tag());
        const auto text = [&file](const char *description) {
            const auto *frame = TagLib::ID3v2::UserTextIdentificationFrame::find(file.ID3v2Tag(), description);
            return frame && frame->fieldList().size() > 1 ? QString::fromUtf8(frame->fieldList()[1].toCString(true))
                                                          : QString();
        };
        const QString gainText = text("REPLAYGAIN_TRACK_GAIN");
        const QString peakText = text("REPLAYGAIN_TRACK_PEAK");
        QVERIFY2(gainText.endsWith(QLatin1String(" dB")), qPrintable(gainText));
        bool ok = false;
        const double gain = gainText.chopped(3).toDouble(&ok);
        QVERIFY(ok);
        const double peak = peakText.toDouble(&ok);
        QVERIFY(ok);

        QFile in(mp3);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray audio = in.readAll().mid(qsizetype(file.ID3v2Tag()->header()->completeTagSize()));
        const TestAudio::InfoTag tag = TestAudio::readInfoTag(audio);
        QCOMPARE(tag.name, QStringLiteral("Xing")); // VBR, not the tracks' constant bit rate
        QVERIFY(tag.hasRadioGain);
        // 1 kHz in both channels: BS.1770 reads it at its level in dBFS
        // (-3.01 LUFS per full-scale channel), against -18 LUFS.
        const double expected = -18.0 - 20 * std::log10(levels[i]);
        QVERIFY2(std::abs(gain - expected) < 0.1, qPrintable(QStringLiteral("%1, %2").arg(gain).arg(expected)));
        QVERIFY2(std::abs(peak - levels[i]) < 0.005, qPrintable(peakText));
    }
}

// With album gain, each album of the run (the tracks of one folder sharing an
// album tag, or those without one) gets the loudness of all its tracks' blocks
// gated as one programme, and the largest of their peaks, beside each track's
// own gain; tracks encode two at once.
void TestQueueDriver::albumGainOfARun()
{
    Rig rig;
    rig.driver->setLibraryLocation(QString()); // BLADEENC.DLL beside the test
    struct Input
    {
        const char *name;
        const char *album;
        double level;
    };
    // The quietest track of A's Winter is more than 10 LU under the others:
    // the gate leaves it out of the album's loudness, not of its peak.
    const Input inputs[] = {{"A/1.wav", "Winter", 0.8}, {"A/2.wav", "Winter", 0.2}, {"A/3.wav", "Winter", 0.02},
                            {"A/4.wav", "", 0.1},       {"B/1.wav", "Winter", 0.5}, {"C/1.wav", "", 0.3},
                            {"C/2.wav", "", 0.6}};
    for (const Input &input : inputs) {
        QVERIFY(albumTone(path(QString::fromLatin1(input.name)), input.level, QString::fromLatin1(input.album)));
        rig.enqueue(path(QString::fromLatin1(input.name)));
    }
    EncodeQuality quality;
    quality.albumGain = true;
    rig.driver->setQuality(quality);
    rig.driver->setEncodeAtOnce(2);
    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.runsFinished, 1, WaitMs);
    QVERIFY2(rig.errors.isEmpty(), qPrintable(rig.errors.join(QLatin1Char('\n'))));
    QCOMPARE(rig.lists.Done()->count(), int(std::size(inputs)));

    for (const Input &input : inputs) {
        const QString folder = QString::fromLatin1(input.name).section(QLatin1Char('/'), 0, 0);
        QList<double> album;
        for (const Input &other : inputs) {
            if (QString::fromLatin1(other.name).startsWith(folder + QLatin1Char('/')) &&
                QByteArray(other.album) == input.album)
                album << other.level;
        }
        const QString mp3 = mp3For(path(QString::fromLatin1(input.name)));
        const QString problem = albumGainProblem(mp3, gatedLufs(album), *std::max_element(album.begin(), album.end()));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(!userText(mp3, "REPLAYGAIN_TRACK_GAIN").isEmpty());
        QVERIFY(readMp3TagFacts(mp3).record);
    }
}

// An album split across two runs gets each run's part measured on its own: a
// track that fails or is skipped for its MP3 is no part of it, and the MP3s of
// the first run are not touched by the second.
void TestQueueDriver::albumSplitAcrossRuns()
{
    Rig rig;
    rig.driver->setLibraryLocation(QString()); // BLADEENC.DLL beside the test
    rig.driver->setContinueAfterFailure(true); // as the command line runs
    const QStringList inputs = {path(QStringLiteral("S/1.wav")), path(QStringLiteral("S/2.wav")),
                                path(QStringLiteral("S/3.wav"))};
    QVERIFY(albumTone(inputs[0], 0.8, QStringLiteral("Spring")));
    QVERIFY(albumTone(inputs[1], 0.2, QStringLiteral("Spring")));
    QStringList failed;
    connect(rig.driver.get(), &QueueDriver::trackFailed,
            [&](const QString &in, const QString &) { failed << QFileInfo(in).fileName(); });
    EncodeQuality quality;
    quality.albumGain = true;
    rig.driver->setQuality(quality);

    // The first run: the third track's input is not there yet.
    for (const QString &input : inputs)
        rig.enqueue(input);
    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.runsFinished, 1, WaitMs);
    QCOMPARE(failed, QStringList{QStringLiteral("3.wav")});
    for (int i = 0; i < 2; ++i) {
        const QString problem = albumGainProblem(mp3For(inputs[i]), gatedLufs({0.8, 0.2}), 0.8);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    const QByteArray first = TestFolders::fileBytes(mp3For(inputs[0]));
    const QByteArray second = TestFolders::fileBytes(mp3For(inputs[1]));

    // The second run skips the tracks whose MP3s are there.
    QVERIFY(albumTone(inputs[2], 0.4, QStringLiteral("Spring")));
    rig.driver->setExistingMp3(QueueDriver::ExistingMp3::Skip);
    for (const QString &input : inputs)
        rig.enqueue(input);
    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.runsFinished, 2, WaitMs);
    QCOMPARE(failed.size(), 1);
    const QString problem = albumGainProblem(mp3For(inputs[2]), gatedLufs({0.4}), 0.4);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(TestFolders::fileBytes(mp3For(inputs[0])) == first);
    QVERIFY(TestFolders::fileBytes(mp3For(inputs[1])) == second);
}

// An MP3 that another program changed before its album was complete keeps its
// track's gain and whatever the other program made of it; the window shows
// why, and the album's other MP3s get their album gain.
void TestQueueDriver::changedMp3KeepsItsTrackGain()
{
    Rig rig;
    rig.driver->setLibraryLocation(QString()); // BLADEENC.DLL beside the test
    const QStringList inputs = {path(QStringLiteral("D/1.wav")), path(QStringLiteral("D/2.wav"))};
    QVERIFY(albumTone(inputs[0], 0.5, QStringLiteral("Summer")));
    QVERIFY(albumTone(inputs[1], 0.25, QStringLiteral("Summer")));
    for (const QString &input : inputs)
        rig.enqueue(input);
    EncodeQuality quality;
    quality.replayGain = true;
    quality.albumGain = true;
    rig.driver->setQuality(quality);
    QByteArray changed;
    connect(rig.driver.get(), &QueueDriver::trackFinished, [&](const QString &in, const QString &out) {
        if (in != inputs[0])
            return;
        QFile file(out);
        if (file.open(QIODevice::Append) && file.write("appended by another program") > 0) {
            file.close();
            changed = TestFolders::fileBytes(out);
        }
    });
    QStringList failures;
    connect(rig.driver.get(), &QueueDriver::albumGainFailed,
            [&](const QString &output, const QString &) { failures << output; });
    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.runsFinished, 1, WaitMs);

    const QString first = mp3For(inputs[0]);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(failures, QStringList{first});
    QCOMPARE(rig.errors,
             QStringList{QStringLiteral("Unable to write the album gain of %1: another program changed or replaced it "
                                        "since it was encoded")
                             .arg(QDir::toNativeSeparators(first))});
    QVERIFY(TestFolders::fileBytes(first) == changed);
    QVERIFY(!userText(first, "REPLAYGAIN_TRACK_GAIN").isEmpty());
    const QString problem = albumGainProblem(mp3For(inputs[1]), gatedLufs({0.5, 0.25}), 0.5);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestQueueDriver::keptInputIsToldBeforeItsTrackEnds()
{
    Rig rig;
    rig.driver->setLibraryLocation(QString()); // BLADEENC.DLL beside the test
    // A second of audio beyond what the header declares: delete-after keeps the input.
    const QByteArray oneSecond = TestAudio::toneBytes(Rate, 2, 1.0, 440.0);
    const QString input = path(QStringLiteral("longer.wav"));
    QVERIFY(TestAudio::ChunkFile::riff()
                .chunk("fmt ", TestAudio::waveFormat(TestAudio::WaveFormatPcm, 2, Rate, 16))
                .rawChunk("data", quint32(oneSecond.size()), oneSecond + oneSecond)
                .write(input));
    rig.enqueue(input);
    QStringList told;
    connect(rig.driver.get(), &QueueDriver::inputKept, [&](const QString &in, const QString &reason) {
        told << QStringLiteral("kept %1: %2").arg(QFileInfo(in).fileName(), reason);
    });
    connect(rig.driver.get(), &QueueDriver::trackFinished, [&](const QString &in, const QString &) {
        told << QStringLiteral("finished ") + QFileInfo(in).fileName();
    });
    rig.driver->setBladeOptions({boDeleteAfter, boQuitAfter});
    rig.driver->startEncoding();
    QTRY_COMPARE_WITH_TIMEOUT(rig.runsFinished, 1, WaitMs);

    QVERIFY2(rig.errors.isEmpty(), qPrintable(rig.errors.join(QLatin1Char('\n'))));
    QCOMPARE(told.size(), 2);
    QVERIFY2(told[0].startsWith(QStringLiteral("kept longer.wav: its data chunk declares")), qPrintable(told[0]));
    QCOMPARE(told[1], QStringLiteral("finished longer.wav"));
    QVERIFY(QFile::exists(input));
}

void TestQueueDriver::existingMp3Policy_data()
{
    // song.mp3 and "song (2).mp3", another program's MP3s an hour older than
    // the inputs, are there before the run; song.wav, song.aiff (both make
    // song.mp3) and other.wav are queued in that order. Each expected entry is
    // "input -> output" by file name.
    QTest::addColumn<int>("policy");
    QTest::addColumn<QStringList>("finished");
    QTest::addColumn<QStringList>("skipped");
    QTest::addColumn<QStringList>("failed");

    QTest::newRow("replace") << int(QueueDriver::ExistingMp3::Replace)
                             << QStringList{"song.wav -> song.mp3", "other.wav -> other.mp3"} << QStringList{}
                             << QStringList{"song.aiff"}; // song.mp3 is now an MP3 of this run
    QTest::newRow("skip") << int(QueueDriver::ExistingMp3::Skip) << QStringList{"other.wav -> other.mp3"}
                          << QStringList{"song.wav -> song.mp3", "song.aiff -> song.mp3"} << QStringList{};
    QTest::newRow("rename") << int(QueueDriver::ExistingMp3::Rename)
                            << QStringList{"song.wav -> song (3).mp3", "song.aiff -> song (4).mp3",
                                           "other.wav -> other.mp3"}
                            << QStringList{} << QStringList{};
    // Another program's MP3 is replaced only when asked to outright.
    QTest::newRow("update") << int(QueueDriver::ExistingMp3::Update) << QStringList{"other.wav -> other.mp3"}
                            << QStringList{} << QStringList{"song.wav", "song.aiff"};
}

void TestQueueDriver::existingMp3Policy()
{
    QFETCH(int, policy);
    QFETCH(QStringList, finished);
    QFETCH(QStringList, skipped);
    QFETCH(QStringList, failed);
    Rig rig;
    const QByteArray older = TestAudio::silentMp3Frames(3);
    for (const char *name : {"song.mp3", "song (2).mp3"}) {
        QFile file(path(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(older) == older.size());
        file.close();
        QVERIFY(TestAudio::settleFile(file.fileName(), 3600));
    }
    const QStringList inputs = {tone(QStringLiteral("song.wav"), 0.5),
                                tone(QStringLiteral("song.aiff"), 0.5, AiffPcm16),
                                tone(QStringLiteral("other.wav"), 0.5)};
    for (const QString &input : inputs) {
        QVERIFY(!input.isEmpty());
        rig.enqueue(input);
    }
    const auto named = [](const QString &in, const QString &out) {
        return QFileInfo(in).fileName() + QStringLiteral(" -> ") + QFileInfo(out).fileName();
    };
    QStringList wereFinished, wereSkipped, wereFailed;
    connect(rig.driver.get(), &QueueDriver::trackFinished,
            [&](const QString &in, const QString &out) { wereFinished << named(in, out); });
    connect(rig.driver.get(), &QueueDriver::trackSkipped,
            [&](const QString &in, const QString &out, const QString &) { wereSkipped << named(in, out); });
    connect(rig.driver.get(), &QueueDriver::trackFailed,
            [&](const QString &in, const QString &) { wereFailed << QFileInfo(in).fileName(); });
    rig.driver->setContinueAfterFailure(true);
    rig.driver->setExistingMp3(QueueDriver::ExistingMp3(policy));

    rig.driver->startEncoding();
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(wereFinished.size() + wereSkipped.size() + wereFailed.size(), 3, WaitMs);

    QCOMPARE(wereFinished, finished);
    QCOMPARE(wereSkipped, skipped);
    QCOMPARE(wereFailed, failed);
    // Skipped tracks left the Queue for Done, saying why; failed ones of a
    // run that goes on left the lists; their inputs stay.
    QVERIFY(rig.lists.Queue()->isEmpty());
    QCOMPARE(rig.lists.Done()->count(), finished.size() + skipped.size());
    for (int i = 0; i < rig.lists.Done()->count(); ++i) {
        const TfileInfo *track = rig.lists.Done()->at(i);
        const bool wasSkipped = track->outcome() == TfileInfo::Outcome::Skipped;
        QVERIFY(wasSkipped || track->outcome() == TfileInfo::Outcome::Encoded);
        QCOMPARE(wasSkipped, !track->outcomeReason().isEmpty());
    }
    QCOMPARE(rig.fake.opened(), quint32(finished.size()));
    for (const QString &input : inputs)
        QVERIFY(QFile::exists(input));
    for (const QString &entry : finished) {
        const QString problem = outputProblem(path(entry.section(QStringLiteral(" -> "), 1)), stereoSamples(0.5));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    // Only Replace touches the MP3s that were there before.
    for (const char *name : {"song.mp3", "song (2).mp3"}) {
        QFile file(path(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const bool replaced = policy == int(QueueDriver::ExistingMp3::Replace) && QByteArray(name) == "song.mp3";
        QCOMPARE(file.readAll() == older, !replaced);
    }
    // The renamed track's record names the MP3 it made.
    if (policy == int(QueueDriver::ExistingMp3::Rename)) {
        const TrackList *done = rig.lists.Done();
        QStringList names;
        for (int i = 0; i < done->count(); ++i)
            names << QFileInfo(done->text(i)).fileName() + QStringLiteral(" -> ") + done->at(i)->OutputFileName();
        QVERIFY2(names.contains(QStringLiteral("song.wav -> song (3).mp3")), qPrintable(names.join(QLatin1Char(','))));
    }
}

void TestQueueDriver::stopFlagEndsARowOfRefusals()
{
    // Tracks without an input file name are refused one after the other
    // without the event loop running; a stop flag set meanwhile (as a stop
    // signal's handler would) ends the row at the next track.
    Rig rig;
    QStringList folders;
    for (int i = 0; i < 4; ++i) {
        auto track = std::make_unique<TfileInfo>();
        folders << path(QStringLiteral("folder%1/").arg(i));
        track->setInputPathName(folders.last());
        track->setFullName(folders.last());
        rig.lists.AddToQueue(std::move(track));
    }
    std::atomic<bool> stop{false};
    rig.driver->setStopFlag(&stop);
    rig.driver->setContinueAfterFailure(true);
    QStringList refused;
    connect(rig.driver.get(), &QueueDriver::trackFailed, [&](const QString &in, const QString &) {
        refused << in;
        if (refused.size() == 2)
            stop = true;
    });
    rig.driver->startEncoding();
    QCOMPARE(refused, folders.mid(0, 2));
    QCOMPARE(entries(rig.lists.Queue()), folders.mid(2));
    QCOMPARE(rig.fake.opened(), 0u);

    // Cleared, the rest are refused in Queue order.
    stop = false;
    rig.driver->startEncoding();
    QCOMPARE(refused, folders);
    QVERIFY(rig.lists.Queue()->isEmpty());
}

void TestQueueDriver::missingInputsFailAtOnceInQueueOrder()
{
    // The command line's way: failures end only their track. Inputs that are
    // not there fail as the driver comes to them, one after the other in
    // Queue order, while the track before them is still encoding: none
    // waits for a worker of its own.
    Rig rig;
    const QString first = tone(QStringLiteral("first.wav"), 0.5);
    const QString last = tone(QStringLiteral("last.wav"), 0.5);
    QVERIFY(!first.isEmpty() && !last.isEmpty());
    const QStringList missing = {path(QStringLiteral("gone-b.wav")), path(QStringLiteral("gone-a.wav")),
                                 path(QStringLiteral("nowhere/gone-c.wav"))};
    rig.enqueue(first);
    for (const QString &input : missing)
        rig.enqueue(input);
    rig.enqueue(last);
    rig.driver->setContinueAfterFailure(true);
    rig.driver->setEncodeAtOnce(2);
    QStringList failed;
    connect(rig.driver.get(), &QueueDriver::trackFailed,
            [&](const QString &in, const QString &message) { failed << in + QStringLiteral(" | ") + message; });

    rig.fake.hold(true);
    rig.driver->startEncoding();
    QStringList expected;
    for (const QString &input : missing)
        expected << input + QStringLiteral(" | Error Reading Input File : ") + input + QLatin1Char('!');
    // Reported before the start returns, with first.wav and last.wav in the two places.
    QCOMPARE(failed, expected);
    QCOMPARE(entries(rig.lists.Queue()), (QStringList{first, last}));
    QVERIFY(heldAtGate(rig, 2));

    rig.fake.hold(false);
    QTRY_VERIFY_WITH_TIMEOUT(rig.idle(), WaitMs);
    QCOMPARE(entries(rig.lists.Done()), (QStringList{first, last}));
    QCOMPARE(failed, expected);
    QCOMPARE(rig.fake.opened(), 2u);
}

QTEST_GUILESS_MAIN(TestQueueDriver)
#include "tst_queuedriver.moc"
