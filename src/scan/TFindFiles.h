#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class FolderLister;

// The folder scan: finds the files whose names match any of a list of masks in
// one folder, or breadth-first in a folder and every folder below it.
//
// Set Directory, Recurse and Filter, then call Execute(), which returns when
// the scan has finished or was stopped. The notifications are called on the
// thread that runs Execute(). The stop flag may be set from any thread; the
// scan ends at its next check: before the next matching file of the folder
// being searched, or, in a recursive walk, after the current folder. A run
// does not clear it.
//
// Masks use "*" and "?" and ignore letter case. Only files are found (links to
// files included); folders never, even when their name matches. Hidden entries
// are included. A folder that cannot be listed is entered but gives nothing.
// Links to folders are followed, but no folder is searched twice, so a loop of
// links ends.
class TFindFiles
{
public:
    using Notification = std::function<void(TFindFiles &sender)>;
    // NewPath is the folder about to be searched, always ending in a separator;
    // Abort is the stop flag.
    using NewPathNotification =
        std::function<void(TFindFiles &sender, const QString &NewPath, std::atomic<bool> &Abort)>;

    TFindFiles();
    virtual ~TFindFiles();
    TFindFiles(const TFindFiles &) = delete;
    TFindFiles &operator=(const TFindFiles &) = delete;

    // Start folder, a full path; when empty nothing is searched.
    const QString &Directory() const { return m_directory; }
    void setDirectory(const QString &directory) { m_directory = directory; }

    // Search the folders below Directory too.
    bool Recurse() const { return m_recurse; }
    void setRecurse(bool recurse) { m_recurse = recurse; }

    // Leave out hidden files and folders (names that begin with a dot): a
    // collection's ".thumbnails" or a player's ".trash" is never searched.
    void setSkipHidden(bool skip) { m_skipHidden = skip; }

    // The masks, applied in list order in every folder. Starts as "*.*", which
    // (as "*") matches every file.
    QStringList &Filter() { return m_filter; }
    const QStringList &Filter() const { return m_filter; }

    // The full path of every file found by the last run, in the order found.
    const QStringList &Files() const { return m_files; }
    // The number of files found so far in the current run.
    int FoundCount() const { return int(m_files.size()); }

    std::atomic<bool> &StopFlag() { return m_stop; }
    void Stop() { m_stop.store(true, std::memory_order_relaxed); }
    bool Stopped() const { return m_stop.load(std::memory_order_relaxed); }

    // Lists the folders; the file system's own lister unless replaced. Not owned.
    void setLister(FolderLister *lister);

    void Execute();

    // The folder separator of this platform, put after every folder path.
    static QChar separator();
    // The path with a separator at its end, added only when it has none.
    static QString withSeparator(const QString &path);
    // True when a mask matches a name: "*" any run of characters, "?" any one
    // character, letters compared without regard to case. "*.*" matches every name.
    static bool matchesMask(const QString &mask, const QString &name);

    Notification BeforeExecute;
    NewPathNotification OnNewPath;
    Notification AfterExecute;

protected:
    // Called right after a file was added to Files; does nothing here.
    virtual void fileFound(const QString &path);

private:
    struct Run;
    void searchFolder(Run &run, const QString &folder);

    QString m_directory;
    bool m_recurse = false;
    bool m_skipHidden = false;
    QStringList m_filter;
    QStringList m_files;
    std::atomic<bool> m_stop{false};
    FolderLister *m_lister;
};
