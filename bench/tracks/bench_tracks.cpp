// Big lists in the window: loads a batch file of many tracks into Holding,
// enqueues them all, and switches the file-list tabs, timing each step the
// way the window runs it. Prints one figure per line (milliseconds).
//
//   bench_tracks [--tracks 100000] [--runs 3]
#include "BenchFigures.h"
#include "app/TMainForm.h"
#include "tracks/BatchFile.h"
#include "tracks/TrackList.h"
#include "tracks/TrackLists.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The call and the layout and painting of what it changed.
template <typename F>
double timeMs(F &&f)
{
    return BenchFigures::timeMs([&] {
        f();
        QCoreApplication::processEvents();
    });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int tracks = 100000;
    int runs = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--tracks")
            tracks = args[i + 1].toInt();
        else if (args[i] == "--runs")
            runs = args[i + 1].toInt();
    }

    QTemporaryDir dir;
    const QString batch = dir.filePath("big.mkb");
    {
        TrackList list(TrackList::Order::Sorted, TrackList::Selection::Multiple);
        std::vector<TrackPtr> made;
        for (int i = 0; i < tracks; ++i) {
            // Shuffled names in several folders, as a real collection would give.
            const int n = int((quint64(i) * 2654435761u) % quint64(tracks));
            made.push_back(MakeTrackFromFile(QStringLiteral("/home/user/Music/Artist %1/Album %2/Track %3 - Song.wav")
                                                 .arg(n % 997)
                                                 .arg(n % 31)
                                                 .arg(n)));
        }
        list.addAll(std::move(made));
        BatchFile::SaveBatchFile(batch, list);
    }

    std::vector<double> load, enqueue, toQueue, toHolding, toQueueAgain, read, clear;
    for (int run = 0; run < runs; ++run) {
        TMainForm window;
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("pgctrlFiles"));
        window.show();
        QCoreApplication::processEvents();

        read.push_back(timeMs([&] { (void)BatchFile::ReadBatchFile(batch); }));
        load.push_back(timeMs([&] { window.LoadBatchFile(batch); }));
        if (window.Holding()->count() != tracks) {
            std::fprintf(stderr, "loaded %d tracks, expected %d\n", window.Holding()->count(), tracks);
            return 1;
        }
        enqueue.push_back(timeMs([&] {
            window.Holding()->selectAll();
            window.pmnuFileListEnqueueClick();
        }));
        if (window.Queue()->count() != tracks)
            return 1;
        toQueue.push_back(timeMs([&] { tabs->setCurrentIndex(1); }));
        toHolding.push_back(timeMs([&] { tabs->setCurrentIndex(0); }));
        toQueueAgain.push_back(timeMs([&] { tabs->setCurrentIndex(1); }));
        clear.push_back(timeMs([&] { window.FileNew(); }));
    }

    std::printf("tracks %d\n", tracks);
    std::printf("read_batch_file_ms %.1f\n", BenchFigures::median(read));
    std::printf("load_batch_file_ms %.1f\n", BenchFigures::median(load));
    std::printf("enqueue_all_ms %.1f\n", BenchFigures::median(enqueue));
    std::printf("switch_to_queue_ms %.1f\n", BenchFigures::median(toQueue));
    std::printf("switch_to_holding_ms %.1f\n", BenchFigures::median(toHolding));
    std::printf("switch_to_queue_again_ms %.1f\n", BenchFigures::median(toQueueAgain));
    std::printf("file_new_ms %.1f\n", BenchFigures::median(clear));
    return 0;
}
