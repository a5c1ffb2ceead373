#include "encoder/FileState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <sys/stat.h>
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
    return resolvedFilePath(a) == resolvedFilePath(b) || fileStateOfPath(a).sameFileAs(fileStateOfPath(b));
}
