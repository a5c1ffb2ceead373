#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Where a watch of folders hears that something changed in them: the system's
// notifications for each folder added, as a signal naming the folder and,
// where the system says, the entry in it. The watch decides what the change
// means (FolderWatch); this only hears of it.
class FolderEvents : public QObject
{
    Q_OBJECT

public:
    // What became of a folder added.
    struct Added
    {
        bool watched = false;
        // Not watched because the system's limit on watches is reached (on
        // Linux fs.inotify.max_user_watches): further folders will not be
        // watched either until watches are freed.
        bool limitReached = false;
        QString reason; // why it is not watched: "permission denied", ...
    };

    // Watches the folder itself (not the folders below it).
    virtual Added add(const QString &folder) = 0;
    // Ends the watch of a folder added (one that is gone included).
    virtual void remove(const QString &folder) = 0;

    // The best source the system offers: on Linux the kernel's inotify, one
    // watch per folder that names the file written, made, moved in or out,
    // or touched; elsewhere (or when no inotify instance can be had)
    // QFileSystemWatcher's watch of folders.
    static std::unique_ptr<FolderEvents> system();
    // QFileSystemWatcher's watch of folders, wherever it runs: it hears of
    // entries made, renamed or removed, without naming them, and not of a
    // file written in place.
    static std::unique_ptr<FolderEvents> folderWatcher();

signals:
    // Something changed in folder: the entry of that name (made, written,
    // moved in or out, removed, its times set), or, with an empty name,
    // anything in it, or the folder itself (removed, moved away, or events
    // were lost): the whole folder is to be looked at again.
    void changed(const QString &folder, const QString &name);
};
