#include "encoder/Mp3Output.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
// Opens an existing non-regular target for writing without waiting: a FIFO
// that nobody reads fails at once (ENXIO) rather than blocking the worker.
bool openDevice(QFile &file, const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}
#endif

bool syncToDisk(const QString &path)
{
#ifdef Q_OS_WIN
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))) != 0;
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#endif
}

// Renames from over to, replacing to in one step.
bool replaceFile(const QString &from, const QString &to, QString *error)
{
#ifdef Q_OS_WIN
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *error = qt_error_string(int(GetLastError()));
    return false;
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = qt_error_string(errno);
    return false;
#endif
}

} // namespace

Mp3Output::Mp3Output(const QString &target) : m_target(target)
{
    const QFileInfo info(target);
    // Through a link to a file the file is replaced and the link kept.
    if (info.isSymLink() && info.exists())
        m_target = info.canonicalFilePath();
    m_direct = info.exists() && !info.isFile();
}

Mp3Output::~Mp3Output()
{
    m_file.close();
    if (!m_direct && !m_moved && !m_temporary.isEmpty())
        QFile::remove(m_temporary);
}

bool Mp3Output::open()
{
    if (m_direct) {
#ifdef Q_OS_WIN
        m_file.setFileName(m_target);
        return m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
#else
        return openDevice(m_file, m_target);
#endif
    }

    const QFileInfo target(m_target);
    // A short stem keeps the temporary name within the file system's limit
    // however long the target's name is.
    const QString stem = target.absolutePath() + QLatin1Char('/') + target.fileName().left(40) + QLatin1Char('.');
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name =
            stem + QString::number(QRandomGenerator::global()->generate(), 36) + QStringLiteral(".part");
        m_file.setFileName(name);
        // New files get the usual permissions (umask applied); a replaced MP3
        // keeps its own.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            m_temporary = name;
            if (target.exists())
                m_file.setPermissions(QFile::permissions(m_target));
            return true;
        }
        if (!QFileInfo::exists(name))
            return false;
    }
    return false;
}

bool Mp3Output::write(const char *data, qint64 size)
{
    return m_file.write(data, size) == size;
}

bool Mp3Output::canRewrite() const
{
    return m_file.isOpen() && !m_file.isSequential();
}

bool Mp3Output::overwriteStart(const char *data, qint64 size)
{
    if (!canRewrite())
        return false;
    const qint64 end = m_file.pos();
    if (size > end || !m_file.seek(0))
        return false;
    const bool written = m_file.write(data, size) == size;
    return m_file.seek(end) && written;
}

void Mp3Output::close()
{
    m_file.close();
}

bool Mp3Output::moveToTarget(bool syncFirst, QString *error)
{
    m_file.close();
    if (m_direct)
        return true;
    if (syncFirst && !syncToDisk(m_temporary)) {
        *error = QStringLiteral("it could not be written to the disk");
        return false;
    }
    if (!replaceFile(m_temporary, m_target, error))
        return false;
    m_moved = true;
    return true;
}

QString Mp3Output::keepInputReason(const QString &input) const
{
    Q_UNUSED(input);
    return QString();
}
