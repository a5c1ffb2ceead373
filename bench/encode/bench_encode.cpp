// Times an encode through TvelBladeEncDLL on its worker thread, with its events
// delivered to a running event loop as in the window, against the lame command
// on the same WAV and bit rate (and at VBR -V 2 and ABR 192 against lame's -V 2
// and --abr 192, with the cost of ReplayGain), and the share of it spent finishing the MP3
// after its last chunk (flush, info frame, Mp3Ready work, move into place);
// then measures the peak memory of encodes of a small and a very large input,
// each in a child process.

#include "BenchFigures.h"
#include "TestAudio.h"
#include "encoder/TvelBladeEncDLL.h"
#include "options/EncodeQuality.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

// Tone plus noise, 44.1 kHz stereo 16-bit.
bool writeWav(const QString &path, qint64 bytes)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1500.0);
    return TestAudio::writeSamples(
        path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, bytes / 4, [&](qint64 first, qint64 count, short *block) {
            for (qint64 i = 0; i < count; ++i) {
                const double t = double(first + i) / 44100.0;
                const double tone = 9000.0 * std::sin(2 * M_PI * 440.0 * t) + 4000.0 * std::sin(2 * M_PI * 1250.0 * t);
                block[2 * i] = short(std::clamp(tone + noise(random), -32768.0, 32767.0));
                block[2 * i + 1] = short(std::clamp(0.8 * tone + noise(random), -32768.0, 32767.0));
            }
        });
}

double cpuSeconds(const struct rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

struct Timing
{
    double wall = -1;  // seconds; negative on failure
    double cpu = 0;    // user + system seconds of the whole process
    double finish = 0; // seconds from the last progress event to EncodeEnd
};

// One encode through the component, as the window runs it. Returns seconds,
// and the process's CPU time over it.
Timing encodeOurs(const QString &in, const QString &out, quint16 bitRate, bool withProgress,
                  const EncodeQuality &quality = EncodeQuality())
{
    Timing timing;
    TvelBladeEncDLL encoder(nullptr);
    encoder.SetMultiThreaded(true);
    encoder.setFileIn(in);
    encoder.setFileOut(out);
    encoder.setBitRate(bitRate);
    encoder.setQuality(quality);
    encoder.setBladeOptions({boAllowOverWrite});
    QEventLoop loop;
    bool ok = false;
    int lastPercent = 0;
    QElapsedTimer timer;
    qint64 lastProgressAt = 0, endAt = 0;
    if (withProgress)
        encoder.setEncodeProgress([&](QObject *, const QString &, int percent) {
            lastPercent = percent;
            lastProgressAt = timer.nsecsElapsed();
        });
    encoder.setEncodeEnd([&](QObject *, const QString &, qint32) {
        endAt = timer.nsecsElapsed();
        ok = true;
        loop.quit();
    });
    encoder.setEncodeFailed([&](QObject *, const QString &, const QString &message) {
        std::fprintf(stderr, "encode failed: %s\n", qPrintable(message));
        loop.quit();
    });
    const double cpuBefore = processCpuSeconds();
    timer.start();
    try {
        encoder.Execute();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "encode failed: %s\n", e.what());
        return timing;
    }
    loop.exec();
    if (ok) {
        timing.wall = double(timer.nsecsElapsed()) / 1e9;
        timing.cpu = processCpuSeconds() - cpuBefore;
        if (withProgress)
            timing.finish = double(endAt - lastProgressAt) / 1e9;
    }
    return timing;
}

struct ChildResult
{
    bool ok = false;
    double seconds = 0;
    double cpu = 0;
    long peakKiB = 0;
};

ChildResult runChild(const QStringList &arguments)
{
    std::vector<QByteArray> storage;
    std::vector<char *> argv;
    for (const QString &argument : arguments)
        storage.push_back(QFile::encodeName(argument));
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    ChildResult result;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return result;
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.seconds = double(timer.nsecsElapsed()) / 1e9;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peakKiB = usage.ru_maxrss;
    result.cpu = cpuSeconds(usage);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Encoding speed against lame, and peak memory of an encode."));
    parser.addHelpOption();
    QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of the timed WAV."),
                                     QStringLiteral("s"), QStringLiteral("60"));
    QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each encoder."), QStringLiteral("n"),
                                  QStringLiteral("5"));
    QCommandLineOption bitRateOption(QStringLiteral("bitrate"), QStringLiteral("kbit/s"), QStringLiteral("k"),
                                     QStringLiteral("128"));
    QCommandLineOption bigOption(QStringLiteral("big-mb"),
                                 QStringLiteral("Size of the large input for the memory "
                                                "figure (0: skip)."),
                                 QStringLiteral("MB"), QStringLiteral("1024"));
    QCommandLineOption skipSpeed(QStringLiteral("skip-speed"), QStringLiteral("Only the memory figures."));
    QCommandLineOption encodeOnly(QStringLiteral("encode-only"),
                                  QStringLiteral("Child mode: encode <wav> to <mp3> once and exit."));
    parser.addOptions({secondsOption, runsOption, bitRateOption, bigOption, skipSpeed, encodeOnly});
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("<wav> <mp3> in child mode"));
    parser.process(app);
    const quint16 bitRate = quint16(parser.value(bitRateOption).toUInt());

    if (parser.isSet(encodeOnly)) {
        const QStringList files = parser.positionalArguments();
        if (files.size() != 2)
            return 2;
        return encodeOurs(files[0], files[1], bitRate, true).wall >= 0 ? 0 : 1;
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));

    if (!parser.isSet(skipSpeed)) {
        const double seconds = parser.value(secondsOption).toDouble();
        const int runs = std::max(1, parser.value(runsOption).toInt());
        const QString wav = dir.filePath(QStringLiteral("timed.wav"));
        if (!writeWav(wav, qint64(seconds * 44100) * 4))
            return 1;
        std::printf("input: %.0f s of 44.1 kHz stereo, %lld bytes, %d kbit/s\n", seconds,
                    static_cast<long long>(QFileInfo(wav).size()), bitRate);

        // Each encoder's runs interleave with the others', so a busy machine
        // slows them alike; CPU time is the steadier figure on a shared machine.
        struct Series
        {
            const char *label;
            QStringList lameArguments; // empty: ours
            bool progress = true;
            std::vector<double> wall, cpu, finishShare;
            EncodeQuality quality = EncodeQuality();
        };
        // Joint stereo, the default of both, and plain stereo.
        EncodeQuality plainStereo;
        plainStereo.stereoMode = EncodeQuality::StereoMode::Stereo;
        std::vector<Series> series = {
            {"ours", {}, true, {}, {}, {}},
            {"ours without progress handler", {}, false, {}, {}, {}},
            {"ours in plain stereo", {}, true, {}, {}, {}, plainStereo},
        };
        const size_t firstLame = series.size();
        if (!lame.isEmpty()) {
            series.push_back({"lame -b", {QStringLiteral("-b"), QString::number(bitRate)}, true, {}, {}, {}});
            series.push_back(
                {"lame -m s -b",
                 {QStringLiteral("-b"), QString::number(bitRate), QStringLiteral("-m"), QStringLiteral("s")},
                 true,
                 {},
                 {},
                 {}});
        }
        // The quality modes, each beside the lame command with the same settings.
        EncodeQuality vbr;
        vbr.mode = EncodeQuality::Vbr;
        vbr.vbrQuality = 2;
        EncodeQuality vbrGain = vbr;
        vbrGain.replayGain = true;
        EncodeQuality abr;
        abr.mode = EncodeQuality::Abr;
        abr.abrBitRate = 192;
        const size_t firstQuality = series.size();
        series.push_back({"ours -V 2", {}, true, {}, {}, {}, vbr});
        series.push_back({"ours -V 2 with ReplayGain", {}, true, {}, {}, {}, vbrGain});
        series.push_back({"ours --abr 192", {}, true, {}, {}, {}, abr});
        if (!lame.isEmpty()) {
            series.push_back({"lame -V 2 --noreplaygain",
                              {QStringLiteral("-V"), QStringLiteral("2"), QStringLiteral("--noreplaygain")},
                              true,
                              {},
                              {},
                              {},
                              EncodeQuality()});
            series.push_back({"lame --abr 192 --noreplaygain",
                              {QStringLiteral("--abr"), QStringLiteral("192"), QStringLiteral("--noreplaygain")},
                              true,
                              {},
                              {},
                              {},
                              EncodeQuality()});
        }
        const QString out = dir.filePath(QStringLiteral("out.mp3"));
        for (int run = 0; run < runs; ++run) {
            for (Series &s : series) {
                if (s.lameArguments.isEmpty()) {
                    const Timing t = encodeOurs(wav, out, bitRate, s.progress, s.quality);
                    if (t.wall < 0)
                        return 1;
                    s.wall.push_back(t.wall);
                    s.cpu.push_back(t.cpu);
                    if (s.progress)
                        s.finishShare.push_back(t.finish / t.wall);
                } else {
                    const ChildResult l = runChild(QStringList{lame, QStringLiteral("--quiet")} + s.lameArguments +
                                                   QStringList{wav, out});
                    if (!l.ok)
                        return 1;
                    s.wall.push_back(l.seconds);
                    s.cpu.push_back(l.cpu);
                }
            }
        }
        for (const Series &s : series)
            std::printf("%s: median %.3f s wall, %.3f s CPU, minimum %.3f s wall, %.3f s CPU (%d runs)\n", s.label,
                        BenchFigures::median(s.wall), BenchFigures::median(s.cpu), BenchFigures::minimum(s.wall),
                        BenchFigures::minimum(s.cpu), runs);
        // The last chunk's progress event to EncodeEnd: flush, info frame, the
        // Mp3Ready work (tagging) and the move of the MP3 to its name.
        std::printf("ours: finishing the MP3 after its last chunk: median %.2f%% of the encode (goal <= 1%%)\n",
                    100.0 * BenchFigures::median(series[0].finishShare));
        // The quality modes against lame's, on each one's fastest run, and
        // ReplayGain against the same encode without it.
        const auto ratio = [&](size_t ours, size_t theirs, const char *goal) {
            std::printf("ratio %s / %s: %.3f wall, %.3f CPU on the minimum (%s)\n", series[ours].label,
                        series[theirs].label,
                        BenchFigures::minimum(series[ours].wall) / BenchFigures::minimum(series[theirs].wall),
                        BenchFigures::minimum(series[ours].cpu) / BenchFigures::minimum(series[theirs].cpu), goal);
        };
        ratio(firstQuality + 1, firstQuality, "the cost of ReplayGain");
        if (series.size() == firstQuality + 5) {
            ratio(firstQuality, firstQuality + 3, "goal <= 1.03");
            ratio(firstQuality + 2, firstQuality + 4, "goal <= 1.03");
        }
        if (firstQuality == firstLame + 2) {
            // Each stereo mode against the lame command's.
            for (const auto &[ours, theirs] : {std::pair<size_t, size_t>{0, firstLame}, {2, firstLame + 1}})
                std::printf("ratio %s / %s: %.3f wall, %.3f CPU (goal <= 1.03)\n", series[ours].label,
                            series[theirs].label,
                            BenchFigures::median(series[ours].wall) / BenchFigures::median(series[theirs].wall),
                            BenchFigures::median(series[ours].cpu) / BenchFigures::median(series[theirs].cpu));
        } else {
            std::printf("lame not found: no comparison\n");
        }
    }

    const qint64 bigBytes = parser.value(bigOption).toLongLong() * 1024 * 1024;
    for (const qint64 bytes : {qint64(10) * 1024 * 1024, bigBytes}) {
        if (bytes <= 0)
            continue;
        const QString wav = dir.filePath(QStringLiteral("memory.wav"));
        const QString mp3 = dir.filePath(QStringLiteral("memory.mp3"));
        if (!writeWav(wav, bytes))
            return 1;
        const ChildResult child = runChild({QCoreApplication::applicationFilePath(), QStringLiteral("--encode-only"),
                                            QStringLiteral("--bitrate"), QString::number(bitRate), wav, mp3});
        QFile::remove(wav);
        QFile::remove(mp3);
        if (!child.ok)
            return 1;
        std::printf("peak RSS encoding %lld MB: %ld KiB (%.1f s)\n", static_cast<long long>(bytes / (1024 * 1024)),
                    child.peakKiB, child.seconds);
    }
    return 0;
}
