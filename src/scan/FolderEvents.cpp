#include "scan/FolderEvents.h"

#include "tracks/InputIntake.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QHash>
#include <QSocketNotifier>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

// QFileSystemWatcher: a folder's entries made, renamed or removed, without
// their names; a file written in place is not heard of.
class WatcherEvents final : public FolderEvents
{
public:
    WatcherEvents()
    {
        connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
                [this](const QString &folder) { emit changed(folder, QString()); });
    }

    Added add(const QString &folder) override
    {
        Added added;
        added.watched = m_watcher.addPath(folder);
        if (!added.watched)
            added.reason = QStringLiteral("the system would not watch it");
        return added;
    }
    void remove(const QString &folder) override
    {
        if (m_watcher.directories().contains(folder))
            m_watcher.removePath(folder);
    }

private:
    QFileSystemWatcher m_watcher;
};

#ifdef Q_OS_LINUX

// The kernel's inotify, written out here rather than taken through
// QFileSystemWatcher: Qt watches a folder for entries made, moved and removed
// only (IN_CREATE, IN_MOVE, IN_DELETE, IN_ATTRIB), and says which folder
// changed but not which file. A file rewritten in place (a tag editor saving,
// `cp` over an older file, a recorder's take growing) is not heard of at all,
// and watching each file as well would cost one watch per file of the
// collection against the user's limit. A folder's own watch here also hears
// its files being written and closed (IN_MODIFY, IN_CLOSE_WRITE), by name.
class InotifyEvents final : public FolderEvents
{
public:
    // Nothing when the system gives no instance (fs.inotify.max_user_instances reached).
    static std::unique_ptr<InotifyEvents> make()
    {
        const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0)
            return nullptr;
        return std::unique_ptr<InotifyEvents>(new InotifyEvents(fd));
    }

    ~InotifyEvents() override
    {
        m_notifier.reset();
        ::close(m_fd);
    }

    Added add(const QString &folder) override
    {
        constexpr uint32_t Mask = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE |
                                  IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        Added added;
        const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), Mask);
        if (wd < 0) {
            const int error = errno;
            added.limitReached = error == ENOSPC;
            added.reason = added.limitReached ? limitReason() : QString::fromLocal8Bit(std::strerror(error));
            return added;
        }
        added.watched = true;
        // A folder reached again by another path has the watch it has.
        if (const auto other = m_folders.constFind(wd); other != m_folders.cend())
            m_watches.remove(other.value());
        m_folders.insert(wd, folder);
        m_watches.insert(folder, wd);
        return added;
    }

    void remove(const QString &folder) override
    {
        const auto found = m_watches.constFind(folder);
        if (found == m_watches.cend())
            return;
        ::inotify_rm_watch(m_fd, found.value());
        m_folders.remove(found.value());
        m_watches.erase(found);
    }

private:
    explicit InotifyEvents(int fd) : m_fd(fd)
    {
        m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    }

    static QString limitReason()
    {
        QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
        const QByteArray value = limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed() : QByteArray();
        return QStringLiteral("the system's limit on folder watches is reached (fs.inotify.max_user_watches = %1)")
            .arg(value.isEmpty() ? QStringLiteral("?") : QString::fromLatin1(value));
    }

    void readEvents()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                return; // EAGAIN: every event read
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                handle(*event);
            }
        }
    }

    void handle(const inotify_event &event)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost: every folder is looked at again.
            for (const QString &folder : m_watches.keys())
                emit changed(folder, QString());
            return;
        }
        const auto found = m_folders.constFind(event.wd);
        if (found == m_folders.cend())
            return; // a watch ended here
        const QString folder = found.value();
        if (event.mask & IN_IGNORED) {
            // The kernel ended the watch: the folder was removed, or its file
            // system unmounted.
            m_watches.remove(folder);
            m_folders.erase(found);
            emit changed(folder, QString());
            return;
        }
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            emit changed(folder, QString());
            return;
        }
        if (event.len == 0)
            return;
        const QByteArray name(event.name);
        // A name that does not survive decoding would lead to another file.
        if (!nameSurvivesDecoding(name))
            return;
        emit changed(folder, QFile::decodeName(name));
    }

    int m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<int, QString> m_folders; // by watch descriptor
    QHash<QString, int> m_watches;
};

#endif

} // namespace

std::unique_ptr<FolderEvents> FolderEvents::system()
{
#ifdef Q_OS_LINUX
    if (std::unique_ptr<InotifyEvents> events = InotifyEvents::make())
        return events;
#endif
    return folderWatcher();
}

std::unique_ptr<FolderEvents> FolderEvents::folderWatcher()
{
    return std::make_unique<WatcherEvents>();
}
