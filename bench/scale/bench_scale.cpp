// Many tracks: makes batch files of N tracks, and times their reading and
// the window's lists with them. Prints one figure per line (milliseconds);
// each figure is the fastest of --runs runs. Peak memory is measured from
// outside (scale.sh runs this under /usr/bin/time -v).
//
//   bench_scale make N FILE [--missing]  a batch file of N tracks (--missing: inputs that do not exist,
//                                        in a folder that does not exist; otherwise the same names)
//   bench_scale parse FILE               reading and splitting the bytes against BatchFile::ReadBatchFile
//   bench_scale window FILE              the load into Holding and the list operations of the window
#include "BenchFigures.h"
#include "app/TMainForm.h"
#include "tracks/BatchFile.h"
#include "tracks/TrackList.h"
#include "tracks/TrackLists.h"
#include "widgets/DialogHost.h"
#include "widgets/Prompt.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>
#include <vector>

namespace {

class NoPrompt : public Prompt
{
public:
    bool askYesNo(const QString &, const QString &) override { return true; }
    Answer askYesNoCancel(const QString &, const QString &) override { return Answer::No; }
    void showError(const QString &text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
};

class NoDialogs : public DialogHost
{
public:
    int exec(QDialog *) override { return QDialog::Rejected; }
};

// Processor milliseconds (user and system) the process has used: on a
// shared machine the wall time of a step also holds the others' work.
double cpuMs()
{
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

struct Figure
{
    double wallMs = std::numeric_limits<double>::max();
    double cpuMs = std::numeric_limits<double>::max();
};

// The fastest of the runs, by wall and by processor time.
template <typename F>
Figure best(int runs, F &&f)
{
    Figure figure;
    for (int run = 0; run < runs; ++run) {
        const double cpuBefore = cpuMs();
        figure.wallMs = std::min(figure.wallMs, BenchFigures::timeMs(f));
        figure.cpuMs = std::min(figure.cpuMs, cpuMs() - cpuBefore);
    }
    return figure;
}

// The process's peak resident memory so far, in MB (0 where unknown).
double peakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0.0;
}

// The call and the layout and painting of what it changed, by wall and by
// processor time.
template <typename F>
Figure windowStep(F &&f)
{
    Figure figure;
    const double cpuBefore = cpuMs();
    figure.wallMs = BenchFigures::timeMs([&] {
        f();
        QCoreApplication::processEvents();
    });
    figure.cpuMs = cpuMs() - cpuBefore;
    return figure;
}

// Written as the window saves them (seven keys per section, CRLF, in Holding's
// sorted order), section by section, without holding the tracks: files of
// millions of tracks are made in seconds. Ten tracks to an album folder, ten
// albums to an artist.
int make(qint64 tracks, const QString &path, bool missing)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    const QByteArray root = missing ? "/nonexistent-marlisk-bench/Music/" : "/home/user/Music/";
    const auto padded = [](qint64 n, int width) { return QByteArray::number(n).rightJustified(width, '0'); };
    QByteArray text;
    for (qint64 i = 0; i < tracks; ++i) {
        const QByteArray folder = root + "Artist " + padded(i / 100, 6) + "/Album " + padded(i / 10 % 10, 2) + "/";
        const QByteArray name = "Track " + padded(i, 8) + " - Song";
        text += "[FILE" + QByteArray::number(i) + "]\r\nFullName=" + folder + name +
                ".wav\r\nCDID=0\r\nEncodeBitRate=128\r\nInputFileName=" + name + ".wav\r\nInputPathName=" + folder +
                "\r\nOutputFileName=" + name + ".mp3\r\nOutputPathName=" + folder + "\r\n";
        if (text.size() > (1 << 20) || i + 1 == tracks) {
            if (file.write(text) != text.size())
                return 1;
            text.clear();
        }
    }
    return file.flush() ? 0 : 1;
}

int parse(const QString &path, int runs)
{
    size_t lines = 0;
    const Figure split = best(runs, [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        lines = 0;
        const char *p = bytes.constData();
        const char *end = p + bytes.size();
        while (p < end) {
            const void *nl = std::memchr(p, '\n', size_t(end - p));
            p = nl ? static_cast<const char *>(nl) + 1 : end;
            ++lines;
        }
    });
    // The tracks are freed outside the timing: loading is what is measured.
    size_t tracks = 0;
    std::vector<TrackPtr> read;
    Figure reading;
    for (int run = 0; run < runs; ++run) {
        read.clear();
        read.shrink_to_fit();
        const Figure once = best(1, [&] { read = BatchFile::ReadBatchFile(path); });
        reading.wallMs = std::min(reading.wallMs, once.wallMs);
        reading.cpuMs = std::min(reading.cpuMs, once.cpuMs);
    }
    tracks = read.size();
    std::printf("peak_memory_after_reading_mb %.1f\n", peakMemoryMb());
    read.clear();
    std::printf("tracks %zu\n", tracks);
    std::printf("lines %zu\n", lines);
    std::printf("read_and_split_lines_ms %.1f (cpu %.1f)\n", split.wallMs, split.cpuMs);
    std::printf("read_batch_file_ms %.1f (cpu %.1f)\n", reading.wallMs, reading.cpuMs);
    std::printf("parse_over_split %.2f (cpu %.2f)\n", split.wallMs > 0 ? reading.wallMs / split.wallMs : 0.0,
                split.cpuMs > 0 ? reading.cpuMs / split.cpuMs : 0.0);
    return tracks > 0 ? 0 : 1;
}

int window(const QString &path, int runs)
{
    const char *const names[] = {
        "load_into_holding", "switch_to_queue_empty", "switch_to_holding", "select_all_holding",
        "enqueue_all",       "switch_to_queue",       "select_all_queue",  "dequeue_one",
        "enqueue_one",       "switch_to_full_done",   "file_new",
    };
    constexpr size_t Steps = std::size(names);
    std::vector<Figure> fastest(Steps);
    int tracks = 0;
    for (int run = 0; run < runs; ++run) {
        NoPrompt prompt;
        NoDialogs dialogs;
        TMainForm form(&prompt, &dialogs);
        auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("pgctrlFiles"));
        form.show();
        QCoreApplication::processEvents();

        std::vector<Figure> figures;
        figures.push_back(windowStep([&] { form.LoadBatchFile(path); }));
        tracks = form.Holding()->count();
        if (run == 0)
            std::printf("peak_memory_after_load_mb %.1f\n", peakMemoryMb());
        figures.push_back(windowStep([&] { tabs->setCurrentIndex(1); }));
        figures.push_back(windowStep([&] { tabs->setCurrentIndex(0); }));
        figures.push_back(windowStep([&] { form.Holding()->selectAll(); }));
        figures.push_back(windowStep([&] { form.pmnuFileListEnqueueClick(); }));
        if (form.Queue()->count() != tracks) {
            std::fprintf(stderr, "queued %d of %d tracks\n", form.Queue()->count(), tracks);
            return 1;
        }
        figures.push_back(windowStep([&] { tabs->setCurrentIndex(1); }));
        figures.push_back(windowStep([&] { form.Queue()->selectAll(); }));
        // One track from the middle of the Queue back to Holding and on again.
        form.Queue()->setCurrentIndex(tracks / 2);
        figures.push_back(windowStep([&] { form.pmnuFileListDequeueClick(); }));
        tabs->setCurrentIndex(0);
        QCoreApplication::processEvents();
        form.Holding()->clearSelection();
        form.Holding()->select(0);
        figures.push_back(windowStep([&] { form.pmnuFileListEnqueueClick(); }));
        // Done as full as the Queue, as after a run of every track.
        std::vector<TrackPtr> done;
        done.reserve(size_t(tracks));
        for (int i = 0; i < form.Queue()->count(); ++i)
            done.push_back(MakeTrackFromFile(form.Queue()->text(i)));
        form.Done()->addAll(std::move(done));
        figures.push_back(windowStep([&] { tabs->setCurrentIndex(2); }));
        figures.push_back(windowStep([&] { form.FileNew(); }));
        for (size_t i = 0; i < Steps; ++i) {
            fastest[i].wallMs = std::min(fastest[i].wallMs, figures[i].wallMs);
            fastest[i].cpuMs = std::min(fastest[i].cpuMs, figures[i].cpuMs);
        }
    }
    std::printf("tracks %d\n", tracks);
    for (size_t i = 0; i < Steps; ++i)
        std::printf("%s_ms %.1f (cpu %.1f)\n", names[i], fastest[i].wallMs, fastest[i].cpuMs);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    int runs = 3;
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    if (runsAt > 0 && runsAt + 1 < args.size()) {
        runs = std::max(1, args.at(runsAt + 1).toInt());
        args.remove(runsAt, 2);
    }
    const bool missing = args.removeAll(QStringLiteral("--missing")) > 0;
    if (args.size() == 4 && args.at(1) == QLatin1String("make"))
        return make(args.at(2).toLongLong(), args.at(3), missing);
    if (args.size() == 3 && args.at(1) == QLatin1String("parse"))
        return parse(args.at(2), runs);
    if (args.size() == 3 && args.at(1) == QLatin1String("window"))
        return window(args.at(2), runs);
    std::fprintf(stderr, "usage: bench_scale make N FILE [--missing] | parse FILE | window FILE  [--runs 3]\n");
    return 2;
}
