#include "encoder/Mp3Output.h"

#include "encoder/Mp3Frames.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <mutex>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Makes a file's bytes, or a folder's entries (a rename into it), reach the
// disk.
bool syncToDisk(const QString &path, bool folder = false)
{
#ifdef Q_OS_WIN
    // MOVEFILE_WRITE_THROUGH has written a folder's entries already.
    if (folder)
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))) != 0;
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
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

// Renames from to to only when nothing is under to, in one step where the
// file system can (renameat2's RENAME_NOREPLACE, else a hard link, which
// fails on an existing name too). Sets *exists when to was taken.
bool renameWithoutReplacing(const QString &from, const QString &to, bool *exists, QString *error)
{
    *exists = false;
#ifdef Q_OS_WIN
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD code = GetLastError();
    *exists = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
    *error = qt_error_string(int(code));
    return false;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) {
        *exists = true;
        *error = qt_error_string(errno);
        return false;
    }
    // Not every file system has RENAME_NOREPLACE: a link to the new name
    // fails just as surely when the name is taken.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return true;
        }
        if (errno == EEXIST) {
            *exists = true;
            *error = qt_error_string(errno);
            return false;
        }
        // Nor links (FAT): the last check and the rename are two steps here.
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
            *exists = true;
            *error = qt_error_string(EEXIST);
            return false;
        }
        return replaceFile(from, to, error);
    }
    *error = qt_error_string(errno);
    return false;
#endif
}

// Whether the first bytes of a file (size of them read) begin as every MP3
// this program writes does, its temporary files included: an ID3v2 tag or an
// MPEG audio frame's sync word.
bool beginsLikeMp3(const char *start, qint64 size)
{
    return size >= 3 && ((start[0] == 'I' && start[1] == 'D' && start[2] == '3') ||
                         (uchar(start[0]) == 0xff && (uchar(start[1]) & 0xe0) == 0xe0));
}

// The MP3s this program wrote, by target, with the input each was made from,
// so that an MP3 replacing one of them can tell whether another input made it.
// Targets and inputs are kept by their sameFileKey.
struct WrittenMp3s
{
    std::mutex mutex;
    QHash<QString, QString> inputByTarget;
};

WrittenMp3s &writtenMp3s()
{
    static WrittenMp3s written;
    return written;
}

// When this program started: a file changed after it, and not by it, was
// written by a program running at the same time.
const qint64 processStartedMs = QDateTime::currentMSecsSinceEpoch();

// The temporary name's stem for a target: a short stem keeps the name within
// the file system's limit however long the target's name is.
QString temporaryStem(const QFileInfo &target)
{
    return target.fileName().left(40) + QLatin1Char('.');
}

} // namespace

Mp3Output::Mp3Output(const QString &target, bool replaceExisting, const QString &input)
    : m_target(target), m_input(input), m_replaceExisting(replaceExisting)
{
    const QFileInfo info(target);
    // Through a link to a file the file is replaced and the link kept.
    if (info.isSymLink() && info.exists())
        m_target = info.canonicalFilePath();
}

Mp3Output::~Mp3Output()
{
    m_file.close();
    if (!m_moved && !m_temporary.isEmpty())
        QFile::remove(m_temporary);
    releaseLock();
}

void Mp3Output::releaseLock()
{
#ifndef Q_OS_WIN
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
#endif
}

#ifndef Q_OS_WIN
namespace {

// The temporary files of a folder by name, read from the folder at most once
// a minute: reading a folder that fills with the MP3s of a long run for every
// track would make the run's cost grow with the square of its length. What
// is found is a list of candidates only; each one is checked again before it
// is taken away, so an old list can only leave a leftover for a later run.
QStringList temporaryFilesIn(const QDir &folder)
{
    struct Listing
    {
        QStringList names;
        qint64 readAt = 0;
    };
    static std::mutex mutex;
    static QHash<QString, Listing> listings;
    constexpr qint64 ListingLifeMs = 60 * 1000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString path = folder.absolutePath();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = listings.constFind(path);
        if (found != listings.constEnd() && now - found->readAt >= 0 && now - found->readAt < ListingLifeMs)
            return found->names;
    }
    const QStringList names = folder.entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    const std::lock_guard<std::mutex> lock(mutex);
    // Lists out of date are dropped now and then, so a run over many
    // folders keeps only the last minute's.
    if (listings.size() >= 1024)
        listings.removeIf([now](const auto &entry) { return now - entry.value().readAt >= ListingLifeMs; });
    listings.insert(path, Listing{names, now});
    return names;
}

} // namespace
#endif

QStringList Mp3Output::staleTemporaryFiles(const QString &target)
{
    QStringList stale;
#ifndef Q_OS_WIN
    const QFileInfo info(target);
    const QString stem = temporaryStem(info);
    const QRegularExpression ours(QStringLiteral("^") + QRegularExpression::escape(stem) +
                                  QStringLiteral("[0-9a-z]{1,7}\\.part$"));
    const QDir folder(info.absolutePath());
    for (const QString &name : temporaryFilesIn(folder)) {
        if (!name.startsWith(stem) || !ours.match(name).hasMatch())
            continue;
        const QString path = folder.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status = {};
        char start[3] = {};
        bool ourKind = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
        // Our temporary files start with the info frame's placeholder (an
        // MPEG audio frame) or, once tagged, an ID3v2 tag.
        if (ourKind && status.st_size > 0)
            ourKind = beginsLikeMp3(start, ::read(fd, start, sizeof start));
        // An empty one may have been made a moment ago by an encode that has
        // not taken its lock yet: only an old one is left over.
        else if (ourKind)
            ourKind = ::time(nullptr) - status.st_mtim.tv_sec > 60;
        // A live encode holds its lock for as long as the file exists.
        if (ourKind && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            stale << path;
        ::close(fd);
    }
#else
    Q_UNUSED(target);
#endif
    return stale;
}

bool Mp3Output::open(QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    // An MP3 goes only to a regular file or a new name: never through a
    // device onto a disk, into a FIFO, a socket or a folder.
    const QFileInfo existing(m_target);
    if (existing.exists() && !existing.isFile()) {
        *error = QStringLiteral("%1 is not a regular file, and an MP3 is written only to a regular file or a new "
                                "name")
                     .arg(m_target);
        return false;
    }

    m_targetAtOpen = fileStateOfPath(m_target);
    if (m_targetAtOpen.known && !m_replaceExisting) {
        *error = QStringLiteral("%1 exists and is not replaced").arg(m_target);
        return false;
    }
    // Only an MP3 by its content is replaced: a WAV, Wave64 or text file named
    // *.mp3 (perhaps another track's input) never is.
    if (m_targetAtOpen.known && !holdsMp3Frames(m_target)) {
        *error =
            QStringLiteral("%1 is %2, not an MP3, so it is not replaced").arg(m_target, describeNonMp3File(m_target));
        return false;
    }

    const QFileInfo target(m_target);
    // What a killed encode of this MP3 left behind goes first; a temporary
    // file another process is writing now is left alone (it holds its lock).
    for (const QString &stale : staleTemporaryFiles(m_target))
        QFile::remove(stale);

    const QString stem = target.absolutePath() + QLatin1Char('/') + temporaryStem(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name =
            stem + QString::number(QRandomGenerator::global()->generate(), 36) + QStringLiteral(".part");
        m_file.setFileName(name);
        // New files get the usual permissions (umask applied); a replaced MP3
        // keeps its own.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            m_temporary = name;
#ifndef Q_OS_WIN
            // A second descriptor holds the lock while the file is closed for
            // tagging and until it has its name.
            m_lockFd = ::fcntl(m_file.handle(), F_DUPFD_CLOEXEC, 0);
            if (m_lockFd >= 0)
                ::flock(m_lockFd, LOCK_EX | LOCK_NB);
#endif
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
    if (syncFirst && !syncToDisk(m_temporary)) {
        *error = QStringLiteral("it could not be written to the disk");
        return false;
    }
    if (!moveIntoPlace(m_replaceExisting, error))
        return false;
    // The new name reaches the disk too before the input may go: otherwise a
    // power cut could keep the input's removal and lose the MP3's name.
    m_folderSynced = !syncFirst || syncToDisk(QFileInfo(m_target).absolutePath(), true);
    return true;
}

bool Mp3Output::placePartial()
{
    m_file.close();
    QString error;
    return moveIntoPlace(false, &error);
}

bool Mp3Output::moveIntoPlace(bool mayReplace, QString *error)
{
    const FileState now = fileStateOfPath(m_target);
    if (m_targetAtOpen.known && mayReplace && now.known) {
        // The file that was there at the start, and only that, is replaced.
        if (now != m_targetAtOpen) {
            *error = QStringLiteral("%1 was changed while its MP3 was encoded, and is not replaced").arg(m_target);
            return false;
        }
        if (!replaceFile(m_temporary, m_target, error))
            return false;
    } else {
        bool taken = false;
        if (!renameWithoutReplacing(m_temporary, m_target, &taken, error)) {
            if (taken)
                *error = m_targetAtOpen.known ? QStringLiteral("%1 exists and is not replaced").arg(m_target)
                                              : QStringLiteral("%1 appeared while its MP3 was encoded (another "
                                                               "program's file?), and is not replaced")
                                                    .arg(m_target);
            return false;
        }
    }
    m_moved = true;
    releaseLock();
    WrittenMp3s &written = writtenMp3s();
    std::lock_guard<std::mutex> lock(written.mutex);
    QString &writer = written.inputByTarget[sameFileKey(m_target)];
    m_previousWriter = writer;
    writer = m_input.isEmpty() ? QString() : sameFileKey(m_input);
    return true;
}

QString Mp3Output::keepInputReason(const QString &input) const
{
    if (m_moved && !m_folderSynced)
        return QStringLiteral("the folder of its MP3 %1 could not be written to the disk").arg(m_target);
    if (!m_moved || !m_targetAtOpen.known)
        return QString();
    if (!m_previousWriter.isEmpty()) {
        if (m_previousWriter != sameFileKey(input))
            return QStringLiteral("its MP3 replaced %1, which was made from %2").arg(m_target, m_previousWriter);
        return QString();
    }
    if (m_targetAtOpen.modifiedNs / 1000000 >= processStartedMs)
        return QStringLiteral("its MP3 replaced %1, which another program wrote while this one ran").arg(m_target);
    return QString();
}
