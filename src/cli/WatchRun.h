#pragma once

#include "scan/FolderWatch.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QEventLoop;
class RunReport;
struct TrackGathering;

// `marlisk --encode --watch`: the folder arguments stay watched after the
// run, and the files that arrive or change below them are encoded, a batch at
// a time, by the command's own run (its options, queue driver and track
// decision), each once it is finished (FolderWatch). Watching begins before
// the run gathers its tracks, so a file that arrives while the run goes on is
// not missed.
class WatchRun
{
public:
    // Encodes gathered tracks as the command's run does; false when the run
    // was stopped (a stop signal, a report line lost).
    using Encode = std::function<bool(TrackGathering &gathering)>;

    // The folders among the FILE arguments, as the gathering takes them
    // (absolute, cleaned); an argument whose bytes did not survive decoding
    // is none.
    static QStringList foldersOf(const QStringList &files, const QHash<QString, QString> &undecodable);

    // Watches the folders among files from now on. events: where changes are
    // heard of; none: the system's.
    WatchRun(const QStringList &files, const QHash<QString, QString> &undecodable, const FolderWatchTiming &timing,
             std::unique_ptr<FolderEvents> events = nullptr);
    ~WatchRun();
    WatchRun(const WatchRun &) = delete;
    WatchRun &operator=(const WatchRun &) = delete;

    // Says that watching begins, then encodes what the watch finds until
    // stop(), a stop signal or a lost report line; the files whose content is
    // no track are failures of the report, as in a run.
    void exec(RunReport &report, bool verbose, const Encode &encode);
    // Ends exec() once the encode under way (the caller's to stop) is over.
    void stop();

    // The folders the system would not watch, so far.
    int unwatchedCount() const { return m_unwatched; }

private:
    // The folders not watched: the limit on watches said once (and with -v
    // each folder named), any other reason folder by folder.
    void reportUnwatched(RunReport &report, bool verbose);

    FolderWatch m_watch;
    QEventLoop *m_loop = nullptr;
    bool m_stopped = false;
    bool m_limitSaid = false;
    int m_unwatched = 0;
};
