// Several tracks at once, measured side by side in one run: the command-line
// mode with one job and with one job per core, against the lame command one
// file after another and against "xargs -P <cores> lame", on the same WAVs at
// the same bit rate; wall time and peak memory of each. Then the main window
// (offscreen) encodes many short tracks at once while a timer measures how
// long its event loop is ever kept from running.

#include "BenchFigures.h"
#include "BenchProcess.h"
#include "TestAudio.h"
#include "app/TMainForm.h"
#include "queue/QueueDriver.h"
#include "tracks/TrackList.h"
#include "tracks/TrackLists.h"
#include "widgets/DialogHost.h"
#include "widgets/Prompt.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <sndfile.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// A tone with a little of a second one, 44.1 kHz stereo 16-bit.
bool writeWav(const QString &path, double seconds, double frequency)
{
    return TestAudio::writeSamples(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, qint64(seconds * 44100),
                                   [&](qint64 first, qint64 count, short *block) {
                                       for (qint64 i = 0; i < count; ++i) {
                                           const double t = double(first + i) / 44100.0;
                                           const double value = 9000.0 * std::sin(2 * M_PI * frequency * t) +
                                                                3000.0 * std::sin(2 * M_PI * 3.7 * frequency * t);
                                           block[2 * i] = short(value);
                                           block[2 * i + 1] = short(0.8 * value);
                                       }
                                   });
}

void removeMp3s(const QString &folder)
{
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.mp3")}, QDir::Files))
        QFile::remove(folder + QLatin1Char('/') + name);
}

void print(const char *name, const Measure &measure)
{
    if (measure.seconds < 0)
        std::printf("%-28s failed\n", name);
    else
        std::printf("%-28s %7.2f s   peak %6.1f MB\n", name, measure.seconds, measure.peakMb);
}

// Answers Yes to Start Encoding's question and prints errors.
class YesPrompt : public Prompt
{
public:
    bool askYesNo(const QString &, const QString &) override { return true; }
    Answer askYesNoCancel(const QString &, const QString &) override { return Answer::No; }
    void showError(const QString &text) override { std::printf("error: %s\n", qPrintable(text)); }
};

// Dialogs the window shows on its own (an about box at start) are closed at once.
class NoDialogs : public DialogHost
{
public:
    int exec(QDialog *) override { return QDialog::Rejected; }
};

// The resident memory of this process now, in MB; 0 when unknown.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0.0;
}

// The bytes malloc has handed out and not taken back, in MB: unlike the
// resident memory, free pages the allocator keeps do not count.
double heapMb()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// The processor time the calling thread has used, in ms: set against a gap's
// length it tells work on the window's thread from waiting for a core.
qint64 threadCpuMs()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The window encodes many short tracks, several at once; a 10 ms timer notes
// every gap between two of its ticks, and the memory after the first
// thousand tracks is set against the memory at the end (no growth per track).
// Every thousand tracks a line tells the pace, the longest gap and the memory
// of that stretch, so a slowdown as the Done list grows shows up; the longest
// gaps of the whole run are listed with what the lists held then and how many
// tracks finished within them.
void windowResponsiveness(int tracks, int jobs, int limitSeconds, const QString &folder)
{
    QStringList inputs;
    for (int i = 0; i < tracks; ++i) {
        const QString path = folder + QStringLiteral("/short-%1.wav").arg(i, 5, 10, QLatin1Char('0'));
        if (!writeWav(path, 0.2, 300.0 + i % 500)) {
            std::printf("cannot write %s\n", qPrintable(path));
            return;
        }
        inputs << path;
    }
    YesPrompt prompt;
    NoDialogs dialogs;
    TMainForm form(&prompt, &dialogs);
    form.show();
    form.findChild<QSpinBox *>(QStringLiteral("spnedtEncodeAtOnce"))->setValue(jobs);
    const double dropMs = BenchFigures::timeMs([&] { form.mdDropFilesFilesDroped(inputs); });
    std::printf("window: %d files dropped on Holding in %.0f ms\n", tracks, dropMs);

    struct Gap
    {
        qint64 ms = 0;
        qint64 at = 0;    // when it ended, ms into the run
        int done = 0;     // Done's count when it ended
        int finished = 0; // tracks that reached Done within it
        qint64 cpuMs = 0; // of it, the time this thread ran (the rest it waited for a core)
    };
    QElapsedTimer clock;
    qint64 last = 0;
    int lastDone = 0;
    std::vector<qint64> gaps;
    std::vector<Gap> longest; // the longest few, longest first
    constexpr size_t longestKept = 8;
    constexpr int stretch = 1000;
    int nextReport = stretch;
    qint64 stretchStart = 0;
    qint64 stretchLongest = 0;
    double firstThousandMb = 0.0;
    double firstThousandHeapMb = 0.0;
    qint64 lastCpu = threadCpuMs();
    const auto noteGap = [&](qint64 now, int done) {
        const qint64 cpu = threadCpuMs();
        const Gap gap{now - last, now, done, done - lastDone, cpu - lastCpu};
        lastCpu = cpu;
        gaps.push_back(gap.ms);
        stretchLongest = std::max(stretchLongest, gap.ms);
        const auto place = std::find_if(longest.begin(), longest.end(), [&](const Gap &g) { return g.ms < gap.ms; });
        if (size_t(place - longest.begin()) < longestKept) {
            longest.insert(place, gap);
            if (longest.size() > longestKept)
                longest.pop_back();
        }
        last = now;
        lastDone = done;
    };
    const auto reportStretch = [&](qint64 now, int done) {
        const double seconds = double(now - stretchStart) / 1000.0;
        std::printf("  %6d done at %7.1f s: %6.1f tracks/s, longest gap %4lld ms, %.1f MB (heap %.1f MB)\n", done,
                    double(now) / 1000.0, seconds > 0 ? (done - (nextReport - stretch)) / seconds : 0.0,
                    static_cast<long long>(stretchLongest), residentMb(), heapMb());
        std::fflush(stdout);
        stretchStart = now;
        stretchLongest = 0;
        nextReport += stretch;
    };
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const int done = int(form.Done()->count());
        if (firstThousandMb == 0.0 && done >= std::min(stretch, tracks)) {
            firstThousandMb = residentMb();
            firstThousandHeapMb = heapMb();
        }
        const qint64 now = clock.elapsed();
        noteGap(now, done);
        if (done >= nextReport)
            reportStretch(now, done);
    });
    // The run waits in an event loop of its own, as the window's would: a loop
    // of processEvents() calls with a time limit never sleeps (that call does
    // not wait for events), so it would take a core from the encoders.
    bool finished = false;
    QEventLoop loop;
    QObject::connect(form.findChild<QueueDriver *>(), &QueueDriver::runFinished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(std::chrono::seconds(limitSeconds), &loop, &QEventLoop::quit);
    clock.start();
    ticker.start();
    // Start Encoding moves Holding to the Queue and starts the first tracks;
    // its time is part of the first gap.
    const double startMs =
        BenchFigures::timeMs([&] { form.findChild<QAction *>(QStringLiteral("tbbtnStartEncode"))->trigger(); });
    std::printf("  Start Encoding (Holding to the Queue, the first tracks started) took %.0f ms\n", startMs);
    if (!finished)
        loop.exec();
    const qint64 endMs = clock.elapsed();
    const int done = int(form.Done()->count());
    noteGap(endMs, done);
    ticker.stop();
    if (firstThousandMb == 0.0) {
        // The run ended between two ticks before the first thousand was noted.
        firstThousandMb = residentMb();
        firstThousandHeapMb = heapMb();
    }
    if (done > nextReport - stretch)
        reportStretch(endMs, done);
    const double seconds = double(endMs) / 1000.0;
    std::sort(gaps.begin(), gaps.end());
    const qint64 p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
    std::printf("window, %d tracks of 0.2 s, %d at once: %d done in %.2f s (%.1f tracks/s)%s\n", tracks, jobs, done,
                seconds, seconds > 0 ? done / seconds : 0.0, finished ? "" : ", stopped at the time limit");
    std::printf("  event loop (10 ms timer): longest gap %lld ms, 99th percentile %lld ms (goal: at most 50 ms)\n",
                static_cast<long long>(longest.empty() ? 0 : longest.front().ms), static_cast<long long>(p99));
    std::printf("  longest gaps, each with the time the window's thread ran in it (the rest it waited):");
    for (const Gap &gap : longest)
        std::printf(" %lld ms at %.1f s (%d done, %d finished in it, %lld ms run);", static_cast<long long>(gap.ms),
                    double(gap.at) / 1000.0, gap.done, gap.finished, static_cast<long long>(gap.cpuMs));
    std::printf("\n");
    const double endMb = residentMb();
    std::printf("  memory after %d tracks %.1f MB, at the end %.1f MB (%+.1f%%; goal: within 10%%)\n",
                std::min(stretch, tracks), firstThousandMb, endMb,
                firstThousandMb > 0 ? 100.0 * (endMb - firstThousandMb) / firstThousandMb : 0.0);
    // The encoder makes a worker thread object per track; those of finished
    // tracks should be gone.
    std::printf("  worker thread objects left: %d\n", int(form.findChildren<QThread *>().size()));
    const double endHeapMb = heapMb();
    std::printf("  heap in use after %d tracks %.1f MB, at the end %.1f MB\n", std::min(stretch, tracks),
                firstThousandHeapMb, endHeapMb);
    // What Done's records and lines hold, against what the growth was.
    form.lists()->ClearDone();
    const double clearedHeapMb = heapMb();
    if (done > 0)
        std::printf("  Done's %d records and lines hold %.1f MB of that heap, %.0f bytes a track\n", done,
                    endHeapMb - clearedHeapMb, (endHeapMb - clearedHeapMb) * 1024.0 * 1024.0 / done);
}

} // namespace

int main(int argc, char *argv[])
{
    // The window part runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Parallel encoding: marlisk --encode against lame and xargs -P."));
    parser.addHelpOption();
    const QCommandLineOption tracksOption(QStringLiteral("tracks"), QStringLiteral("Tracks (10)."), QStringLiteral("n"),
                                          QStringLiteral("10"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Seconds per track (60)."),
                                           QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption jobsOption(QStringLiteral("jobs"), QStringLiteral("Jobs (one per core)."),
                                        QStringLiteral("n"), QString::number(std::max(1, QThread::idealThreadCount())));
    const QCommandLineOption windowOption(QStringLiteral("window-tracks"),
                                          QStringLiteral("Short tracks for the window part (1000; 0 skips it)."),
                                          QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption repeatOption(QStringLiteral("repeat"),
                                          QStringLiteral("Runs of each command; the fastest counts (2)."),
                                          QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption windowOnlyOption(QStringLiteral("window-only"),
                                              QStringLiteral("Only the window part, no command-line comparison."));
    const QCommandLineOption windowLimitOption(QStringLiteral("window-limit"),
                                               QStringLiteral("Seconds the window part may take at most (3600)."),
                                               QStringLiteral("s"), QStringLiteral("3600"));
    parser.addOptions(
        {tracksOption, secondsOption, jobsOption, windowOption, repeatOption, windowOnlyOption, windowLimitOption});
    parser.process(app);
    const int tracks = std::max(1, parser.value(tracksOption).toInt());
    const double seconds = std::max(0.1, parser.value(secondsOption).toDouble());
    const int jobs = std::max(1, parser.value(jobsOption).toInt());
    const int windowTracks = std::max(0, parser.value(windowOption).toInt());
    const int repeat = std::max(1, parser.value(repeatOption).toInt());
    const int windowLimit = std::max(1, parser.value(windowLimitOption).toInt());

    const auto runWindow = [&] {
        if (windowTracks <= 0)
            return;
        QTemporaryDir shortTracks;
        if (shortTracks.isValid())
            windowResponsiveness(windowTracks, jobs, windowLimit, shortTracks.path());
    };
    if (parser.isSet(windowOnlyOption)) {
        QFile loadAverage(QStringLiteral("/proc/loadavg"));
        if (loadAverage.open(QIODevice::ReadOnly))
            std::printf("load average before: %s", loadAverage.readLine().constData());
        runWindow();
        return 0;
    }

    QTemporaryDir dir;
    QTemporaryDir config;
    if (!dir.isValid() || !config.isValid())
        return 1;
    QStringList inputs;
    for (int i = 0; i < tracks; ++i) {
        const QString path = dir.filePath(QStringLiteral("track-%1.wav").arg(i, 2, 10, QLatin1Char('0')));
        if (!writeWav(path, seconds, 220.0 + 40.0 * i)) {
            std::printf("cannot write %s\n", qPrintable(path));
            return 1;
        }
        inputs << path;
    }
    const QString marlisk = QCoreApplication::applicationDirPath() + QStringLiteral("/marlisk");
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    std::printf("%d tracks of %.0f s, 44.1 kHz stereo, 128 kbit/s; %d jobs on %d cores; best of %d runs\n", tracks,
                seconds, jobs, QThread::idealThreadCount(), repeat);
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    if (loadAverage.open(QIODevice::ReadOnly))
        std::printf("load average before: %s", loadAverage.readLine().constData());

    Measure lameOneByOne;
    Measure lameXargs;
    if (lame.isEmpty()) {
        std::printf("lame not found: no comparison\n");
    } else {
        lameOneByOne = bestOf(repeat, [&] {
            QElapsedTimer total;
            total.start();
            Measure all;
            for (const QString &input : inputs) {
                const Measure one =
                    runCommand({lame, QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"), input},
                               config.path());
                if (one.seconds < 0)
                    return one;
                all.peakMb = std::max(all.peakMb, one.peakMb);
            }
            all.seconds = double(total.nsecsElapsed()) / 1e9;
            removeMp3s(dir.path());
            return all;
        });
        // xargs reads the file names from its input; a shell keeps the
        // pipe one command, so its time and memory are measured whole.
        QString script = QStringLiteral("printf '%s\\n'");
        for (const QString &input : inputs)
            script += QStringLiteral(" '") + input + QLatin1Char('\'');
        script += QStringLiteral(" | xargs -P %1 -n 1 '%2' --quiet -b 128").arg(jobs).arg(lame);
        lameXargs = bestOf(repeat, [&] {
            const Measure one = runCommand({QStringLiteral("sh"), QStringLiteral("-c"), script}, config.path());
            removeMp3s(dir.path());
            return one;
        });
    }

    const QStringList encode = {marlisk, QStringLiteral("--encode"), QStringLiteral("-b"), QStringLiteral("128")};
    const auto marliskRun = [&](int jobCount) {
        return bestOf(repeat, [&] {
            const Measure one = runCommand(
                encode + QStringList{QStringLiteral("-j"), QString::number(jobCount)} + inputs, config.path());
            removeMp3s(dir.path());
            return one;
        });
    };
    const Measure marliskOne = marliskRun(1);
    const Measure marliskJobs = marliskRun(jobs);

    print("lame, one after another", lameOneByOne);
    print(qPrintable(QStringLiteral("xargs -P %1 lame").arg(jobs)), lameXargs);
    print("marlisk --encode -j 1", marliskOne);
    print(qPrintable(QStringLiteral("marlisk --encode -j %1").arg(jobs)), marliskJobs);
    if (marliskJobs.seconds > 0 && lameOneByOne.seconds > 0)
        std::printf("speed-up over lame one after another: %.2f (goal at least 1.9 on 2 cores)\n",
                    lameOneByOne.seconds / marliskJobs.seconds);
    if (marliskJobs.seconds > 0 && lameXargs.seconds > 0)
        std::printf("time against xargs -P %d lame: %.3f (goal at most 1.03)\n", jobs,
                    marliskJobs.seconds / lameXargs.seconds);
    if (marliskJobs.seconds > 0 && marliskOne.seconds > 0)
        std::printf("peak memory with %d jobs: %.1f MB; %d x one job's peak: %.1f MB\n", jobs, marliskJobs.peakMb, jobs,
                    jobs * marliskOne.peakMb);

    runWindow();
    return 0;
}
