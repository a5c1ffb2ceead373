#include "encoder/InputWriters.h"

#include <QFile>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

WriterCheck writerCheck(int fd)
{
    WriterCheck check;
#ifdef Q_OS_LINUX
    if (fd < 0) {
        check.why = QStringLiteral("its file was not open");
        return check;
    }
    // A writer opening the file while the lease is held breaks it, and the
    // kernel signals the lease holder: SIGURG is ignored unless handled,
    // where the default SIGIO would end the program.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) {
        check.why =
            QStringLiteral("its lease signal could not be set (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
        return check;
    }
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        check.state = WriterCheck::NoWriter;
        return check;
    }
    const int error = errno;
    switch (error) {
    case EAGAIN:
        check.state = WriterCheck::WriterOpen;
        break;
    case EACCES:
        check.why = QStringLiteral("it belongs to another user, so no lease could be taken on it");
        break;
    case EINVAL:
    case ENOSYS:
        check.why = QStringLiteral("its file system takes no leases");
        break;
    default:
        check.why = QStringLiteral("no lease could be taken on it (%1)").arg(QString::fromLocal8Bit(strerror(error)));
        break;
    }
#else
    Q_UNUSED(fd);
    // No sound equivalent is known here: a share mode says nothing of
    // descriptors already open.
    check.why = QStringLiteral("this system offers no way to tell");
#endif
    return check;
}

PathWriterCheck writerCheckOfPath(const QString &path, const FileState &expected)
{
    PathWriterCheck check;
    check.state = fileStateOfPath(path);
    if (!check.state.sameFileAs(expected)) {
        check.writers.why = QStringLiteral("its name no longer names it");
        return check;
    }
#ifdef Q_OS_LINUX
    // Non-blocking, should the name have become a pipe since the stat.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        check.state = FileState();
        check.writers.why = QStringLiteral("it could not be opened (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
        return check;
    }
    // The descriptor's own file: the name may have moved on since the stat.
    check.state = fileStateOfHandle(fd);
    if (check.state.sameFileAs(expected))
        check.writers = writerCheck(fd);
    else
        check.writers.why = QStringLiteral("its name no longer names it");
    ::close(fd);
#else
    check.writers = writerCheck(-1);
#endif
    return check;
}
