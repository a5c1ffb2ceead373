#pragma once

#include "encoder/FileState.h"
#include "encoder/InputDeletion.h"
#include "scan/FolderEvents.h"
#include "scan/FolderLister.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>
#include <unordered_set>

// When a watched file counts as finished, and how often one that is not yet
// is looked at again.
struct FolderWatchTiming
{
    // How long a file stays unmodified before it counts as finished.
    qint64 settleMs = InputSettleSeconds * 1000;
    // How often a file not finished yet is looked at again.
    int recheckMs = 1000;
};

// A watch over folder trees of music for the files that arrive or change in
// them, each handed out once it is finished. Folders are taken as a run takes
// them (CollectionWalk): every folder below, links followed without loops,
// hidden files and folders left out, and only files whose names are those of
// audio. A folder made below a watched one is watched too, and the files in it
// count as arrived.
//
// A file is finished under the rules that keep a recording still being
// written from being taken for whole: its modification time is at least the
// settle time old (InputSettleSeconds), no one holds it open for writing
// (WriterCheck; where the system cannot tell, the time alone decides), and its
// content is that of a track (InputIntake). A file not finished yet is looked
// at again on a timer; it is never handed out early. One that is finished but
// whose content is no track is handed out as refused, with the reason.
//
// What is known of each file (as the watch began, and as it was last handed
// out) keeps a file that did not change from being handed out again.
class FolderWatch : public QObject
{
    Q_OBJECT

public:
    using Timing = FolderWatchTiming;

    // A finished file: the tree's folder as watchTree() was given it, and
    // the file's path below it ("a/b/x.flac").
    struct File
    {
        QString root;
        QString relative;
        QString path() const { return root + QLatin1Char('/') + relative; }
    };
    // A finished file whose content is not that of a track.
    struct Refusal
    {
        QString path;
        QString reason; // InputIntake's: "it is a JPEG image, not audio"
    };
    // A folder the system would not watch.
    struct Unwatched
    {
        QString folder;
        QString reason;
        bool limitReached = false; // the system's limit on watches (see FolderEvents::Added)
    };

    // events: where changes are heard of; none: FolderEvents::system().
    explicit FolderWatch(Timing timing = Timing(), std::unique_ptr<FolderEvents> events = nullptr,
                         QObject *parent = nullptr);
    ~FolderWatch() override;

    // Watches root (an absolute path) and every folder below it. The files
    // there now count as known: only a change makes them finished files.
    void watchTree(const QString &root);

    // The folders watched now.
    int watchedCount() const { return int(m_folders.size()); }

    // What the watch has to give, each taken once; news() says there is some.
    // The finished files, in the collection's order, each looked at once more
    // now: one that was written again meanwhile waits once more.
    QList<File> takeFinished();
    QList<Refusal> takeRefused();
    QList<Unwatched> takeUnwatched();

signals:
    // There are finished files, refusals or folders not watched to take.
    void news();

private:
    struct Folder
    {
        QString root;
        QString relative; // below root, "/" after it; "" for root itself
        FolderId id;
        // Its files' states as the watch began or as each was last handed
        // out, by name; and the names of the folders in it that are watched.
        QHash<QString, FileState> known;
        QSet<QString> folders;
    };
    enum class Found
    {
        Known,   // the files of a tree as the watch begins
        Arrived, // the files of a folder made (or moved in) since
    };
    enum class Look
    {
        Wait,      // not finished yet
        Finished,  // a track, finished
        Refused,   // finished, but no track
        Gone,      // no file there (any more)
        Unchanged, // as it was when last known
    };

    // Watches folder and the folders below it. root is a copy: the folders
    // it is taken from may move as folders are added.
    void walk(const QString &folder, QString root, const QString &relative, Found found);
    void heard(const QString &folder, const QString &name);
    // Looks at an entry of a watched folder: a folder to watch, a file to wait for, or gone.
    void entry(const QString &folder, const QString &name);
    // Looks at every entry of a watched folder, and whether it is still there.
    void rescan(const QString &folder);
    // Forgets a folder or file and everything below it.
    void forget(const QString &path);
    void forgetFolder(const QString &folder);
    // What is known of a file; nullptr when nothing is (or its folder is not watched).
    FileState *knownState(const QString &path);
    void setKnown(const QString &path, const FileState &state);
    void wait(const QString &path);
    void recheck();
    Look look(const QString &path, FileState *state, QString *reason);
    void announce();

    Timing m_timing;
    std::unique_ptr<FolderEvents> m_events;
    QHash<QString, Folder> m_folders; // watched, by path
    std::unordered_set<FolderId, FolderIdHash> m_ids;
    QSet<QString> m_waiting;
    QHash<QString, FileState> m_finished; // not taken yet, as they were found finished
    QList<Refusal> m_refused;
    QList<Unwatched> m_unwatched;
    QTimer m_recheck;
};
