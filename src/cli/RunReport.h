#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class QByteArray;
class QIODevice;
struct RunStatus;

// What `marlisk --encode` prints of a run: a line per track on the output
// ("encoded:", "skipped:", "would encode:") or on the error output
// ("failed:", "kept:", "would fail:"), the run's progress on a terminal, and
// the closing summary. A line that cannot be written whole (its reader went
// away, its disk is full) marks the report lost and calls onLost, which stops
// the run: a run whose results cannot be read goes no further.
class RunReport
{
public:
    RunReport(QIODevice *out, QIODevice *err, bool terminal);

    void setOnLost(std::function<void()> onLost) { m_onLost = std::move(onLost); }
    bool isLost() const { return m_lost; }
    QString lostReason() const { return m_lostReason; }

    // The lines of a run, each counted.
    void encoded(const QString &input, const QString &output);
    void skipped(const QString &input, const QString &reason);
    void kept(const QString &input, const QString &reason);
    void inputRemoved() { ++m_removed; }
    void failed(const QString &input, const QString &message);
    // A message of the run itself ("marlisk: ..."), counted as a failure.
    void runFailed(const QString &message);
    // The lines of a dry run.
    void wouldEncode(const QString &input, const QString &output);
    void wouldSkip(const QString &input, const QString &reason);
    void wouldFail(const QString &input, const QString &reason);

    // The MP3s of a mirror whose input is gone (--prune): "removed: MP3" or,
    // in a dry run, "would remove: MP3", counted for the closing line, which
    // names the count once pruning is on. notRemoved names a file kept (-v).
    void setPruning(bool on) { m_pruning = on; }
    void pruned(const QString &mp3);
    void wouldPrune(const QString &mp3);
    void notRemoved(const QString &mp3, const QString &reason);
    // The MP3s copied into the output tree (--copy-mp3): "copied: MP3 -> COPY"
    // or "would copy: ...", counted for the closing line once copying is on.
    void setCopying(bool on) { m_copying = on; }
    void copied(const QString &source, const QString &copy);
    void wouldCopy(const QString &source, const QString &copy);

    // The files of folders passed over by their names: counted by kind for
    // the closing line, and named one by one when listed is set (-v).
    void passedOver(const QStringList &paths, bool listed);

    // The progress line on a terminal: "[ 42%] 5/12 tracks, 1:20 left".
    void progress(const RunStatus &status);
    // "marlisk: MESSAGE" and where to read more: a usage error.
    void usageError(const QString &message);
    // Text as it stands on the output (--help).
    void text(const QString &text);

    // The closing lines; tracks is the run's count, seconds its time.
    void done(int tracks, const QString &seconds, bool deleteAfter, bool deletePermanently);
    void dryRunDone(const QString &seconds);
    void stopped(int tracks, bool interrupted);

    // --watch: "watching: 3 folders (Ctrl+C stops)" once the run is done, and
    // the closing line when a stop signal (interrupted) or a lost line ends
    // it, counting what was done while watching and the folders not watched.
    void watching(int folders);
    void watchStopped(bool interrupted, int notWatched);
    // A line of the error output as it stands ("marlisk: ...", "not watched: FOLDER").
    void note(const QString &line);
    // Takes the progress line off the terminal (a batch of the watch is through).
    void clearProgress();

    int encodedCount() const { return m_encoded; }
    int skippedCount() const { return m_skipped; }
    int failedCount() const { return m_failed; }

private:
    void print(QIODevice *device, const QString &line);
    void write(QIODevice *device, const QByteArray &bytes);
    // ", 3 passed over (2 .m4a, 1 .wv)", or nothing.
    QString passedOverText() const;
    // ", 2 removed", or nothing when not pruning.
    QString prunedText(const char *verb) const;
    // ", 2 copied", or nothing when not copying.
    QString copiedText(const char *verb) const;

    QIODevice *m_out;
    QIODevice *m_err;
    bool m_terminal;
    bool m_progressShown = false;
    QString m_lastProgress;
    bool m_lost = false;
    QString m_lostReason;
    std::function<void()> m_onLost;
    int m_encoded = 0;
    int m_skipped = 0;
    int m_kept = 0;
    int m_failed = 0;
    int m_removed = 0;
    bool m_pruning = false;
    int m_pruned = 0;
    bool m_copying = false;
    int m_copied = 0;
    QMap<QString, int> m_passedOver; // by extension
    int m_passedOverCount = 0;
    // The counts when watching began.
    struct Counts
    {
        int encoded = 0;
        int skipped = 0;
        int kept = 0;
        int failed = 0;
    };
    Counts m_beforeWatching;
};
