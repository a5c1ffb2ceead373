#include "cli/WatchRun.h"

#include "cli/RunReport.h"
#include "cli/StopSignals.h"
#include "scan/TrackGathering.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopeGuard>

QStringList WatchRun::foldersOf(const QStringList &files, const QHash<QString, QString> &undecodable)
{
    QStringList folders;
    for (const QString &given : files) {
        if (undecodable.contains(given))
            continue;
        const QFileInfo info(given);
        if (info.isDir())
            folders << QDir::cleanPath(QDir::fromNativeSeparators(info.absoluteFilePath()));
    }
    return folders;
}

WatchRun::WatchRun(const QStringList &files, const QHash<QString, QString> &undecodable,
                   const FolderWatchTiming &timing, std::unique_ptr<FolderEvents> events)
    : m_watch(timing, std::move(events))
{
    for (const QString &folder : foldersOf(files, undecodable))
        m_watch.watchTree(folder);
}

WatchRun::~WatchRun() = default;

void WatchRun::exec(RunReport &report, bool verbose, const Encode &encode)
{
    report.watching(m_watch.watchedCount());
    QEventLoop loop;
    m_loop = &loop;
    const auto forgetLoop = qScopeGuard([this] { m_loop = nullptr; });
    // Whatever the watch finds while a batch is encoded waits for its end.
    QObject::connect(&m_watch, &FolderWatch::news, &loop, &QEventLoop::quit);
    while (!m_stopped && !StopSignals::raised() && !report.isLost()) {
        reportUnwatched(report, verbose);
        for (const FolderWatch::Refusal &refusal : m_watch.takeRefused())
            report.failed(QDir::toNativeSeparators(refusal.path), refusal.reason);
        const QList<FolderWatch::File> files = m_watch.takeFinished();
        if (files.isEmpty()) {
            loop.exec();
            continue;
        }
        TrackGathering gathering;
        for (const FolderWatch::File &file : files)
            gathering.tracks.push_back(gatherFolderFile(file.root, file.relative));
        if (!encode(gathering))
            return;
        report.clearProgress();
    }
}

void WatchRun::stop()
{
    m_stopped = true;
    if (m_loop)
        m_loop->quit();
}

void WatchRun::reportUnwatched(RunReport &report, bool verbose)
{
    QStringList limited;
    QString limit;
    for (const FolderWatch::Unwatched &folder : m_watch.takeUnwatched()) {
        ++m_unwatched;
        const QString shown = QDir::toNativeSeparators(folder.folder);
        if (!folder.limitReached) {
            report.note(QStringLiteral("marlisk: not watched: %1: %2").arg(shown, folder.reason));
            continue;
        }
        limited << shown;
        limit = folder.reason;
    }
    if (limited.isEmpty())
        return;
    if (!m_limitSaid) {
        m_limitSaid = true;
        const QString count =
            limited.size() == 1 ? QStringLiteral("1 folder is") : QStringLiteral("%1 folders are").arg(limited.size());
        report.note(QStringLiteral("marlisk: %1: %2 not watched, and files that arrive in them are not encoded%3")
                        .arg(limit, count, verbose ? QString() : QStringLiteral(" (-v names them)")));
    }
    if (verbose) {
        for (const QString &folder : std::as_const(limited))
            report.note(QStringLiteral("not watched: ") + folder);
    }
}
