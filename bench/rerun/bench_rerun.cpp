// The re-run of a collection that did not change: "marlisk --encode -o OUT
// --existing update IN" and the same with --dry-run, against "find IN OUT",
// which lists the same two trees and reads nothing. A collection of N tracks
// (artist/album/track, with a cover picture, a cue sheet or a text file in
// some albums) is made and encoded once into a cache folder, and kept there
// for later calls; then the three commands take turns, several times, and
// the medians are printed: wall and processor time, per file, and the ratio
// to find (the median of the ratios of runs side by side, so that a machine
// whose speed drifts still compares like with like).
//
//   bench_rerun                      5,000 tracks
//   bench_rerun --files 5000,100000  both sizes; the second shows whether the cost per file stays flat
//
// The cache holds one folder per size (rerun-N); --cache names another
// place, --rebuild makes a size anew.

#include "BenchFigures.h"
#include "BenchProcess.h"
#include "TestAudio.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sndfile.h>
#include <vector>

namespace {

constexpr int TracksPerAlbum = 10;
constexpr int AlbumsPerArtist = 4;
// What the ready mark says: a tree of another layout is made anew.
constexpr const char *Layout = "rerun tree 1: 44.1 kHz stereo WAV of 0.05 s, 10 tracks an album, 4 albums an artist";

struct Collection
{
    QString folder;
    QString in;
    QString out;
    int tracks = 0;
    int others = 0; // files that are not audio
};

QString readyMark(const QString &folder)
{
    return folder + QStringLiteral("/ready");
}

// The tracks of album a: 01 Track.wav ...; every 4th album has a cover,
// every 8th a cue sheet and every 16th a text file, about 4 % of the files.
bool makeTree(Collection &collection)
{
    std::vector<QByteArray> tones;
    for (int i = 0; i < 16; ++i)
        tones.push_back(TestAudio::toneFileBytes(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.05, 220.0 + 30.0 * i));
    if (std::any_of(tones.begin(), tones.end(), [](const QByteArray &bytes) { return bytes.isEmpty(); }))
        return false;
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const QByteArray cover = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9");
    const QByteArray cue = "FILE \"01 Track.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    for (int track = 0; track < collection.tracks;) {
        const int album = track / TracksPerAlbum;
        const QString folder = collection.in + QStringLiteral("/Artist %1/Album %2")
                                                   .arg(album / AlbumsPerArtist, 5, 10, QLatin1Char('0'))
                                                   .arg(album % AlbumsPerArtist + 1);
        if (!QDir().mkpath(folder))
            return false;
        for (int t = 0; t < TracksPerAlbum && track < collection.tracks; ++t, ++track) {
            const QString name = QStringLiteral("/%1 Track %2.wav").arg(t + 1, 2, 10, QLatin1Char('0')).arg(track);
            if (!write(folder + name, tones[size_t(track) % tones.size()]))
                return false;
        }
        const std::vector<std::pair<int, std::pair<QString, QByteArray>>> extras = {
            {4, {QStringLiteral("/cover.jpg"), cover}},
            {8, {QStringLiteral("/album.cue"), cue}},
            {16, {QStringLiteral("/notes.txt"), QByteArray("Ripped from the CD.\n")}},
        };
        for (const auto &[every, file] : extras) {
            if (album % every != 0)
                continue;
            if (!write(folder + file.first, file.second))
                return false;
            ++collection.others;
        }
    }
    return true;
}

// The folder of n tracks, made and encoded once; reused while its ready mark
// is there and names the same layout.
bool prepare(Collection &collection, const QString &marlisk, const QString &config, bool rebuild)
{
    QFile mark(readyMark(collection.folder));
    if (!rebuild && mark.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = mark.readAll().split('\n');
        if (lines.size() >= 2 && lines[0] == Layout) {
            collection.others = lines[1].toInt();
            return true;
        }
    }
    mark.close();
    QDir(collection.folder).removeRecursively();
    QElapsedTimer clock;
    clock.start();
    if (!makeTree(collection) || !QDir().mkpath(collection.out)) {
        std::printf("cannot make the tree in %s\n", qPrintable(collection.in));
        return false;
    }
    std::printf("made %d tracks and %d other files in %.1f s; encoding them once...\n", collection.tracks,
                collection.others, double(clock.elapsed()) / 1000.0);
    std::fflush(stdout);
    clock.restart();
    const Measure first =
        runCommand({marlisk, QStringLiteral("--encode"), QStringLiteral("-o"), collection.out, collection.in}, config,
                   CommandErrors::Hidden);
    if (first.seconds < 0) {
        std::printf("the first encode failed\n");
        return false;
    }
    std::printf("encoded in %.1f s\n", double(clock.elapsed()) / 1000.0);
    if (!mark.open(QIODevice::WriteOnly))
        return false;
    mark.write(QByteArray(Layout) + '\n' + QByteArray::number(collection.others) + '\n');
    return true;
}

// The closing line of a re-run, to tell that it encoded nothing (an MP3 that
// is no longer taken as up to date would be encoded again, and the figures
// would be those of an encode).
QString closingLine(const QStringList &command, const QString &config)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(-1))
        return QString();
    const QStringList lines = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("done:")) || line.startsWith(QLatin1String("dry run:")))
            return line;
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

struct Series
{
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> wallRatio; // to find, run by run
    std::vector<double> cpuRatio;
};

void printRow(const char *name, const Series &series, int tracks, bool ratios)
{
    const double wall = BenchFigures::median(series.wall);
    const double cpu = BenchFigures::median(series.cpu);
    std::printf("%-22s wall %8.1f ms  cpu %8.1f ms  per file: wall %5.2f us, cpu %5.2f us", name, wall * 1e3, cpu * 1e3,
                wall * 1e6 / tracks, cpu * 1e6 / tracks);
    if (ratios)
        std::printf("  to find: wall %5.2f x, cpu %5.2f x", BenchFigures::median(series.wallRatio),
                    BenchFigures::median(series.cpuRatio));
    std::printf("\n");
}

struct Result
{
    int tracks = 0;
    double updateCpuPerFile = 0;
    double dryRunCpuPerFile = 0;
};

bool measure(Collection &collection, const QString &marlisk, const QString &config, int runs, Result &result)
{
    const QStringList update = {marlisk,        QStringLiteral("--encode"),   QStringLiteral("-o"),
                                collection.out, QStringLiteral("--existing"), QStringLiteral("update"),
                                collection.in};
    QStringList dryRun = update;
    dryRun.insert(2, QStringLiteral("--dry-run"));
    const QStringList find = {QStringLiteral("find"), collection.in, collection.out};

    const QString updateLine = closingLine(update, config);
    const QString dryRunLine = closingLine(dryRun, config);
    std::printf("%s\n%s\n", qPrintable(updateLine), qPrintable(dryRunLine));
    const QRegularExpression nothingEncoded(QStringLiteral("^(done: 0 encoded|dry run: 0 would be encoded)"));
    if (!nothingEncoded.match(updateLine).hasMatch() || !nothingEncoded.match(dryRunLine).hasMatch()) {
        std::printf("the re-run encodes: its MP3s are not up to date (run again with --rebuild)\n");
        return false;
    }

    // Side by side: find, the re-run, the dry run, again and again; the
    // first turn warms the caches and is not counted.
    Series finds, updates, dryRuns;
    for (int run = 0; run <= runs; ++run) {
        const Measure f = runCommand(find, config, CommandErrors::Hidden);
        const Measure u = runCommand(update, config, CommandErrors::Hidden);
        const Measure d = runCommand(dryRun, config, CommandErrors::Hidden);
        if (f.seconds < 0 || u.seconds < 0 || d.seconds < 0) {
            std::printf("a command failed\n");
            return false;
        }
        if (run == 0)
            continue;
        finds.wall.push_back(f.seconds);
        finds.cpu.push_back(f.cpuSeconds);
        for (auto [series, m] : {std::pair{&updates, u}, std::pair{&dryRuns, d}}) {
            series->wall.push_back(m.seconds);
            series->cpu.push_back(m.cpuSeconds);
            series->wallRatio.push_back(m.seconds / f.seconds);
            series->cpuRatio.push_back(m.cpuSeconds / std::max(f.cpuSeconds, 1e-4));
        }
    }
    const int files = collection.tracks; // per audio input; find lists the MP3s and the other files too
    printRow("find IN OUT", finds, files, false);
    printRow("--existing update", updates, files, true);
    printRow("--dry-run", dryRuns, files, true);
    result.tracks = collection.tracks;
    result.updateCpuPerFile = BenchFigures::median(updates.cpu) / files;
    result.dryRunCpuPerFile = BenchFigures::median(dryRuns.cpu) / files;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The re-run of an unchanged collection (--existing update, "
                                                    "and with --dry-run) against find over its two trees."));
    parser.addHelpOption();
    const QCommandLineOption filesOption(QStringLiteral("files"),
                                         QStringLiteral("Tracks, one size or several with commas (5000)."),
                                         QStringLiteral("n[,n...]"), QStringLiteral("5000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Counted runs of each command; the median counts (5)."),
                                        QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption cacheOption(
        QStringLiteral("cache"), QStringLiteral("Where the collections are kept (a folder in the user's cache)."),
        QStringLiteral("folder"),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/marlisk-bench"));
    const QCommandLineOption rebuildOption(QStringLiteral("rebuild"),
                                           QStringLiteral("Make and encode the collections anew."));
    parser.addOptions({filesOption, runsOption, cacheOption, rebuildOption});
    parser.process(app);
    const int runs = std::max(1, parser.value(runsOption).toInt());

    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    const QString marlisk = QCoreApplication::applicationDirPath() + QStringLiteral("/marlisk");
    std::printf("%d cores; median of %d runs each after one not counted\n", QThread::idealThreadCount(), runs);
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    if (loadAverage.open(QIODevice::ReadOnly))
        std::printf("load average before: %s", loadAverage.readLine().constData());

    std::vector<Result> results;
    for (const QString &size : parser.value(filesOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        Collection collection;
        collection.tracks = std::max(1, size.toInt());
        collection.folder = parser.value(cacheOption) + QStringLiteral("/rerun-%1").arg(collection.tracks);
        collection.in = collection.folder + QStringLiteral("/music");
        collection.out = collection.folder + QStringLiteral("/mp3");
        if (!prepare(collection, marlisk, config.path(), parser.isSet(rebuildOption)))
            return 1;
        std::printf("\n%d tracks and %d other files in %s\n", collection.tracks, collection.others,
                    qPrintable(collection.folder));
        Result result;
        if (!measure(collection, marlisk, config.path(), runs, result))
            return 1;
        results.push_back(result);
    }
    // Linear: the processor time per file stays the same as the tree grows.
    for (size_t i = 1; i < results.size(); ++i) {
        std::printf("\nper-file cpu at %d against %d tracks: update %.2f x, dry run %.2f x\n", results[i].tracks,
                    results[0].tracks, results[i].updateCpuPerFile / results[0].updateCpuPerFile,
                    results[i].dryRunCpuPerFile / results[0].dryRunCpuPerFile);
    }
    return 0;
}
