// A collection as a folder tree (10,000 short WAVs in 500 folders by default):
// the first run of "marlisk --encode -o OUT TREE" against
// "find TREE -name '*.wav' | xargs -P <cores> lame" on the same files, and the
// re-run over the unchanged tree with --existing update (which encodes
// nothing) against "find TREE -type f". Wall time and peak memory, the
// fastest of several runs each.

#include "BenchProcess.h"
#include "TestAudio.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sndfile.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

void print(const QString &name, const Measure &measure)
{
    if (measure.seconds < 0)
        std::printf("%-44s failed\n", qPrintable(name));
    else
        std::printf("%-44s %8.3f s   peak %6.1f MB\n", qPrintable(name), measure.seconds, measure.peakMb);
}

// The MP3s lame wrote beside their inputs.
void removeMp3sBelow(const QString &folder)
{
    QDirIterator it(folder, {QStringLiteral("*.mp3")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        QFile::remove(it.next());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A collection tree: marlisk --encode FOLDER against find, xargs "
                                                    "and lame, and its re-run with --existing update."));
    parser.addHelpOption();
    const QCommandLineOption filesOption(QStringLiteral("files"), QStringLiteral("Files (10000)."), QStringLiteral("n"),
                                         QStringLiteral("10000"));
    const QCommandLineOption foldersOption(QStringLiteral("folders"), QStringLiteral("Folders (500)."),
                                           QStringLiteral("n"), QStringLiteral("500"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Seconds per file (0.2)."),
                                           QStringLiteral("s"), QStringLiteral("0.2"));
    const QCommandLineOption jobsOption(QStringLiteral("jobs"), QStringLiteral("Jobs (one per core)."),
                                        QStringLiteral("n"), QString::number(std::max(1, QThread::idealThreadCount())));
    const QCommandLineOption repeatOption(QStringLiteral("repeat"),
                                          QStringLiteral("Runs of each command; the fastest counts (3)."),
                                          QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption flacOption(QStringLiteral("flac"),
                                        QStringLiteral("Make every tenth file FLAC (marlisk only; lame is given the "
                                                       "WAVs)."));
    const QCommandLineOption noFirstOption(
        QStringLiteral("rerun-only"), QStringLiteral("Measure the re-run only (one first run still makes the MP3s)."));
    parser.addOptions({filesOption, foldersOption, secondsOption, jobsOption, repeatOption, flacOption, noFirstOption});
    parser.process(app);
    const int files = std::max(1, parser.value(filesOption).toInt());
    const int folders = std::clamp(parser.value(foldersOption).toInt(), 1, files);
    const double seconds = std::max(0.01, parser.value(secondsOption).toDouble());
    const int jobs = std::max(1, parser.value(jobsOption).toInt());
    const int repeat = std::max(1, parser.value(repeatOption).toInt());

    QTemporaryDir dir;
    QTemporaryDir config;
    if (!dir.isValid() || !config.isValid())
        return 1;
    const QString tree = dir.filePath(QStringLiteral("music"));
    const QString out = dir.filePath(QStringLiteral("mp3"));
    QElapsedTimer making;
    making.start();
    for (int i = 0; i < files; ++i) {
        const QString folder = tree + QStringLiteral("/Artist %1/Album %2").arg(i % folders % 50).arg(i % folders);
        const bool flac = parser.isSet(flacOption) && i % 10 == 9;
        const QString path =
            folder +
            QStringLiteral("/%1 track.%2").arg(i / folders + 1, 2, 10, QLatin1Char('0')).arg(flac ? "flac" : "wav");
        const int format = flac ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16 : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        if (!QDir().mkpath(folder) || !TestAudio::writeTone(path, format, 44100, 2, seconds, 220.0 + i % 400)) {
            std::printf("cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("%d files of %.2f s (44.1 kHz stereo) in %d folders, made in %.1f s; %d jobs on %d cores; best of "
                "%d runs\n",
                files, seconds, folders, double(making.elapsed()) / 1000.0, jobs, QThread::idealThreadCount(), repeat);
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    if (loadAverage.open(QIODevice::ReadOnly))
        std::printf("load average before: %s", loadAverage.readLine().constData());

    const QString marlisk = QCoreApplication::applicationDirPath() + QStringLiteral("/marlisk");
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    const QStringList encode = {marlisk,
                                QStringLiteral("--encode"),
                                QStringLiteral("-b"),
                                QStringLiteral("128"),
                                QStringLiteral("-j"),
                                QString::number(jobs),
                                QStringLiteral("-o"),
                                out};
    const auto clearOut = [&] { QDir(out).removeRecursively(); };

    if (!parser.isSet(noFirstOption)) {
        if (lame.isEmpty()) {
            std::printf("lame not found: no comparison\n");
        } else {
            const QString script = QStringLiteral("find '%1' -name '*.wav' -print0 | xargs -0 -P %2 -n 1 '%3' "
                                                  "--quiet -b 128")
                                       .arg(tree)
                                       .arg(jobs)
                                       .arg(lame);
            print(QStringLiteral("find | xargs -P %1 lame (first run)").arg(jobs),
                  bestOf(
                      repeat,
                      [&] {
                          return runCommand({QStringLiteral("sh"), QStringLiteral("-c"), script}, config.path(),
                                            CommandErrors::Hidden);
                      },
                      [&] { removeMp3sBelow(tree); }));
        }
        print(QStringLiteral("marlisk --encode -j %1 -o OUT TREE (first run)").arg(jobs),
              bestOf(
                  repeat,
                  [&] {
                      QDir().mkpath(out);
                      return runCommand(encode + QStringList{tree}, config.path(), CommandErrors::Hidden);
                  },
                  clearOut));
    }

    // The re-run: the tree is converted once, then run over again unchanged.
    QDir().mkpath(out);
    if (runCommand(encode + QStringList{tree}, config.path(), CommandErrors::Hidden).seconds < 0) {
        std::printf("the first run failed\n");
        return 1;
    }
    const Measure find = bestOf(repeat, [&] {
        return runCommand({QStringLiteral("find"), tree, QStringLiteral("-type"), QStringLiteral("f")}, config.path(),
                          CommandErrors::Hidden);
    });
    const Measure rerun = bestOf(repeat, [&] {
        return runCommand(encode + QStringList{QStringLiteral("--existing"), QStringLiteral("update"), tree},
                          config.path(), CommandErrors::Hidden);
    });
    print(QStringLiteral("find TREE -type f"), find);
    print(QStringLiteral("marlisk --encode --existing update (re-run)"), rerun);
    if (find.seconds > 0 && rerun.seconds > 0)
        std::printf("re-run against find: %.2f x (goal at most 2)\n", rerun.seconds / find.seconds);
    return 0;
}
