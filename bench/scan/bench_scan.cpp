// Finding audio files in a big tree: generates a tree of many files in many
// folders, then times
//   - find(1) with the equivalent case-insensitive name tests,
//   - the folder scan on its own,
//   - the scan as the "Searching..." window runs it (its own thread, the
//     window's counters updated on this one),
//   - accepting every file found into Holding through the Locate dialog and
//     the main window, against loading the same tracks from a batch file.
// Prints one figure per line (milliseconds, medians of the runs).
//
//   bench_scan [--folders 10000] [--files-per-folder 10] [--runs 5] [--dir PATH]
#include "BenchFigures.h"
#include "app/TMainForm.h"
#include "dialogs/TfrmLocateFiles.h"
#include "dialogs/TfrmSearchInfo.h"
#include "scan/TFindFiles.h"
#include "tracks/BatchFile.h"
#include "tracks/TrackList.h"
#include "widgets/DialogHost.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Ten sub-folders under each folder, level by level; every folder holds the
// same mix of names: WAV and AIF in both letter cases, and (unless
// allMatching) as many names that must not match.
int makeTree(const QString &root, int folders, int filesPerFolder, bool allMatching = false)
{
    static const char *const extensions[] = {".wav", ".WAV", ".aif", ".Aif", ".txt", ".aiff", ".wave", ".mp3"};
    int matching = 0;
    QStringList paths;
    paths.reserve(folders);
    for (int i = 0; i < folders; ++i) {
        const QString name = QStringLiteral("Folder %1").arg(i);
        paths << (i == 0 ? root + QLatin1Char('/') + name : paths[(i - 1) / 10] + QLatin1Char('/') + name);
        if (!QDir().mkpath(paths.last()))
            return -1;
        for (int f = 0; f < filesPerFolder; ++f) {
            const int kind = (i + f) % (allMatching ? 4 : 8);
            QFile file(paths.last() + QStringLiteral("/Take %1%2").arg(f).arg(QLatin1String(extensions[kind])));
            if (!file.open(QIODevice::WriteOnly))
                return -1;
            if (kind < 4)
                ++matching;
        }
    }
    return matching;
}

int countLines(const QByteArray &output)
{
    return int(output.count('\n'));
}

// Runs the Locate dialog the way a user does: one recursive search of the
// tree for both types, then "Accept Selected Files". Times the search and the
// moment "Accept Selected Files" is pressed.
class BenchDialogHost : public DialogHost
{
public:
    QString folder;
    QElapsedTimer *clock = nullptr;
    double searchMs = 0;
    qint64 acceptPressedNs = 0;
    int listed = 0;

    int exec(QDialog *dialog) override
    {
        auto *locate = qobject_cast<TfrmLocateFiles *>(dialog);
        if (!locate)
            return QDialog::Rejected;
        locate->show();
        locate->setSearchDirectory(folder);
        locate->chbxSearchWAV()->setChecked(true);
        locate->chbxSearchAIFF()->setChecked(true);
        locate->chbxRecursiveSearch()->setChecked(true);
        searchMs = BenchFigures::timeMs([&] { locate->btnStartSearch()->click(); });
        QCoreApplication::processEvents();
        listed = locate->chlstbxFoundFiles()->count();
        acceptPressedNs = clock->nsecsElapsed();
        locate->btnAcceptSelectedFiles()->click();
        return locate->result();
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int folders = 10000;
    int filesPerFolder = 10;
    int runs = 5;
    QString base;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--folders")
            folders = args[i + 1].toInt();
        else if (args[i] == "--files-per-folder")
            filesPerFolder = args[i + 1].toInt();
        else if (args[i] == "--runs")
            runs = args[i + 1].toInt();
        else if (args[i] == "--dir")
            base = args[i + 1];
    }

    QTemporaryDir dir(base.isEmpty() ? QDir::tempPath() + "/bench_scan-XXXXXX" : base + "/bench_scan-XXXXXX");
    const QString root = dir.path() + "/tree";
    QElapsedTimer made;
    made.start();
    const int matching = makeTree(root, folders, filesPerFolder);
    if (matching < 0) {
        std::fprintf(stderr, "cannot make the tree below %s\n", qPrintable(root));
        return 1;
    }
    std::printf("folders %d\n", folders);
    std::printf("files %d\n", folders * filesPerFolder);
    std::printf("matching_files %d\n", matching);
    std::printf("make_tree_ms %.1f\n", made.nsecsElapsed() / 1e6);

    // find's equivalent of the two masks, files only; its output is read and
    // counted as the scan keeps its list. Run once first so both start warm.
    const QStringList findArgs{root, "-type", "f", "(", "-iname", "*.WAV", "-o", "-iname", "*.AIF", ")"};
    auto runFind = [&] {
        QProcess find;
        find.start("find", findArgs);
        find.waitForFinished(-1);
        return countLines(find.readAllStandardOutput());
    };
    if (runFind() != matching) {
        std::fprintf(stderr, "find found a different number of files\n");
        return 1;
    }

    std::vector<double> findMs, scanMs, windowMs;
    for (int run = 0; run < runs; ++run) {
        int findCount = 0;
        findMs.push_back(BenchFigures::timeMs([&] { findCount = runFind(); }));
        if (findCount != matching)
            return 1;

        TFindFiles scan;
        scan.setDirectory(root);
        scan.setRecurse(true);
        scan.Filter() = QStringList{"*.WAV", "*.AIF"};
        scanMs.push_back(BenchFigures::timeMs([&] { scan.Execute(); }));
        if (scan.FoundCount() != matching) {
            std::fprintf(stderr, "scan found %d files, expected %d\n", scan.FoundCount(), matching);
            return 1;
        }

        TfrmSearchInfo window(nullptr);
        window.show();
        QCoreApplication::processEvents();
        window.FindFiles().setDirectory(root);
        window.FindFiles().setRecurse(true);
        window.FindFiles().Filter() = QStringList{"*.WAV", "*.AIF"};
        windowMs.push_back(BenchFigures::timeMs([&] { window.Execute(); }));
        if (window.DirsSearchedCount() != folders + 1 || window.FindFiles().FoundCount() != matching) {
            std::fprintf(stderr, "window counted %d folders\n", window.DirsSearchedCount());
            return 1;
        }
    }
    std::printf("find_ms %.1f\n", BenchFigures::median(findMs));
    std::printf("scan_ms %.1f\n", BenchFigures::median(scanMs));
    std::printf("scan_in_window_ms %.1f\n", BenchFigures::median(windowMs));
    std::printf("scan_over_find %.2f\n", BenchFigures::median(scanMs) / BenchFigures::median(findMs));
    std::printf("scan_in_window_over_find %.2f\n", BenchFigures::median(windowMs) / BenchFigures::median(findMs));

    // Accepting every file found, against loading as many tracks from a batch
    // file: a second tree whose files all match.
    const QString found = dir.path() + "/found";
    const int accepted = makeTree(found, folders, filesPerFolder, true);
    if (accepted < 0) {
        std::fprintf(stderr, "cannot make the tree below %s\n", qPrintable(found));
        return 1;
    }
    TFindFiles all;
    all.setDirectory(found);
    all.setRecurse(true);
    all.Filter() = QStringList{"*.WAV", "*.AIF"};
    all.Execute();
    const QString batch = dir.filePath("found.mkb");
    {
        TrackList list(TrackList::Order::Sorted, TrackList::Selection::Multiple);
        std::vector<TrackPtr> tracks;
        for (const QString &path : all.Files())
            tracks.push_back(MakeTrackFromFile(path));
        list.addAll(std::move(tracks));
        BatchFile::SaveBatchFile(batch, list);
    }

    std::vector<double> searchDialogMs, acceptMs, loadMs;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        BenchDialogHost host;
        host.folder = found;
        host.clock = &clock;
        TMainForm window(nullptr, &host);
        window.show();
        QCoreApplication::processEvents();
        clock.start();
        window.findChild<QAction *>("tbbtnFilesSearch")->trigger();
        QCoreApplication::processEvents();
        const qint64 end = clock.nsecsElapsed();
        if (host.listed != accepted || window.Holding()->count() != accepted) {
            std::fprintf(stderr, "accepted %d tracks, expected %d\n", window.Holding()->count(), accepted);
            return 1;
        }
        searchDialogMs.push_back(host.searchMs);
        acceptMs.push_back((end - host.acceptPressedNs) / 1e6);

        TMainForm other;
        other.show();
        QCoreApplication::processEvents();
        loadMs.push_back(BenchFigures::timeMs([&] {
            other.LoadBatchFile(batch);
            QCoreApplication::processEvents();
        }));
    }
    std::printf("accepted_files %d\n", accepted);
    std::printf("start_search_in_dialog_ms %.1f\n", BenchFigures::median(searchDialogMs));
    std::printf("accept_into_holding_ms %.1f\n", BenchFigures::median(acceptMs));
    std::printf("load_batch_file_ms %.1f\n", BenchFigures::median(loadMs));
    std::printf("accept_minus_load_ms %.1f\n", BenchFigures::median(acceptMs) - BenchFigures::median(loadMs));
    return 0;
}
