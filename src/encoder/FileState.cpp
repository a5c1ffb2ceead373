#include "encoder/FileState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
FileState stateOfHandle(HANDLE handle)
{
    FileState state;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return state;
    // File times count 100 ns from 1601; 11644473600 s lie between 1601 and 1970.
    const qint64 ticks = (qint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    state.known = true;
    state.device = info.dwVolumeSerialNumber;
    state.inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    state.size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    state.modifiedNs = (ticks - qint64(116444736000000000)) * 100;
    state.regular = !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    return state;
}
#else
FileState stateOf(const struct stat &status)
{
    FileState state;
    state.known = true;
    state.device = quint64(status.st_dev);
    state.inode = quint64(status.st_ino);
    state.size = qint64(status.st_size);
    state.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + qint64(status.st_mtim.tv_nsec);
    state.regular = S_ISREG(status.st_mode);
    return state;
}
#endif

} // namespace

FileState fileStateOfHandle(int fd)
{
    if (fd < 0)
        return FileState();
#ifdef Q_OS_WIN
    return stateOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
#else
    struct stat status = {};
    return ::fstat(fd, &status) == 0 ? stateOf(status) : FileState();
#endif
}

FileState fileStateOfPath(const QString &path)
{
#ifdef Q_OS_WIN
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), 0,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return FileState();
    const FileState state = stateOfHandle(handle);
    CloseHandle(handle);
    return state;
#else
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? stateOf(status) : FileState();
#endif
}

bool isCertainlyAbsent(const QString &path)
{
#ifdef Q_OS_WIN
    const DWORD attributes =
        GetFileAttributesW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()));
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
#else
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0)
        return false;
    return errno == ENOENT || errno == ENOTDIR;
#endif
}

QByteArray readFileStart(const QString &path, qint64 count)
{
#ifdef Q_OS_WIN
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? file.read(count) : QByteArray();
#else
    // Not held up by a FIFO put at the name since it was looked at.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return QByteArray();
    QByteArray bytes(count, Qt::Uninitialized);
    ssize_t got;
    do
        got = ::read(fd, bytes.data(), size_t(count));
    while (got < 0 && errno == EINTR);
    ::close(fd);
    bytes.truncate(got > 0 ? got : 0);
    return bytes;
#endif
}

QString resolvedFilePath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists())
        return info.canonicalFilePath();
    // Made absolute by hand: QFileInfo would clean the path first, which takes
    // "link/.." for the folder that holds the link rather than the one above
    // its target.
    const QString absolute = info.isAbsolute() ? path : QDir::currentPath() + QLatin1Char('/') + path;
    for (qsizetype cut = absolute.lastIndexOf(QLatin1Char('/')); cut >= 0;
         cut = cut > 0 ? absolute.lastIndexOf(QLatin1Char('/'), cut - 1) : -1) {
        const QString folder = QFileInfo(absolute.left(qMax<qsizetype>(cut, 1))).canonicalFilePath();
        if (!folder.isEmpty())
            return QDir::cleanPath(folder + QLatin1Char('/') + absolute.mid(cut + 1));
    }
    return QDir::cleanPath(absolute);
}

QString sameFileKey(const QString &path)
{
    return resolvedFilePath(path).toCaseFolded();
}

bool namesSameFile(const QString &a, const QString &b)
{
    return namesSameFile(a, fileStateOfPath(a), b, fileStateOfPath(b));
}

bool namesSameFile(const QString &a, const FileState &stateOfA, const QString &b, const FileState &stateOfB)
{
    // Two paths that both lead to a file name one file exactly when they lead
    // to one inode (two equal resolved paths lead to one), so the folders are
    // resolved, a look at every folder of each path, only when one of them
    // leads nowhere.
    if (stateOfA.known && stateOfB.known)
        return stateOfA.sameFileAs(stateOfB);
    return resolvedFilePath(a) == resolvedFilePath(b);
}

QString ResolvedPaths::resolvedFilePath(const QString &path)
{
    // The folder's resolved path and the file's own name give the file's
    // resolved path, unless the name is a link to something that exists
    // (resolved to what it leads to) or not a name at all ("", ".", "..").
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    if (slash <= 0 || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        QFileInfo(path).isSymLink())
        return ::resolvedFilePath(path);
    const QString folder = path.left(slash);
    auto known = m_folders.constFind(folder);
    if (known == m_folders.cend())
        known = m_folders.insert(folder, ::resolvedFilePath(folder));
    const QString &resolvedFolder = known.value();
    return resolvedFolder.endsWith(QLatin1Char('/')) ? resolvedFolder + name : resolvedFolder + QLatin1Char('/') + name;
}
