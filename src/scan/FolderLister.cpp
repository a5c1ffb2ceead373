#include "scan/FolderLister.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <QCryptographicHash>
#include <QDir>
#include <cstring>
#include <filesystem>
#include <system_error>
#else
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#endif

FileSystemLister &FileSystemLister::instance()
{
    static FileSystemLister lister;
    return lister;
}

#ifndef Q_OS_WIN

// readdir() directly rather than QDirIterator or std::filesystem: it hands us
// each entry's type without a stat() per file, and the folder's descriptor lets
// us stat links and folders by name alone. Big trees are scanned at the speed
// of find(1) this way.

namespace {

FolderId idOf(const struct stat &st)
{
    return FolderId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

} // namespace

bool FileSystemLister::list(const QString &folder, std::vector<FolderEntry> &entries)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    const int fd = ::dirfd(dir);
    bool ok = true;
    for (;;) {
        errno = 0;
        const struct dirent *ent = ::readdir(dir);
        if (!ent) {
            ok = errno == 0;
            break;
        }
        const char *name = ent->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        FolderEntry entry;
        entry.name = QFile::decodeName(name);
        // A name that is not valid UTF-8 decodes with U+FFFD in place of its
        // bad bytes; a path built from it would reach another file of that
        // substituted name, or none. Such entries are left out.
        if (entry.name.contains(QChar::ReplacementCharacter) && QFile::encodeName(entry.name) != name)
            continue;
        unsigned char type = ent->d_type;
        struct stat st;
        // Folders are stat()ed for who they are; links for what they point to.
        if (type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN) {
            if (::fstatat(fd, name, &st, 0) == 0) {
                if (S_ISDIR(st.st_mode)) {
                    entry.kind = FolderEntry::Kind::Folder;
                    entry.id = idOf(st);
                } else if (S_ISREG(st.st_mode)) {
                    entry.kind = FolderEntry::Kind::File;
                    if (m_fileSizes)
                        entry.size = std::int64_t(st.st_size);
                }
            }
        } else if (type == DT_REG) {
            entry.kind = FolderEntry::Kind::File;
            // A file gone since it was listed keeps its unknown size.
            if (m_fileSizes && ::fstatat(fd, name, &st, 0) == 0 && S_ISREG(st.st_mode))
                entry.size = std::int64_t(st.st_size);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return ok;
}

bool FileSystemLister::identify(const QString &folder, FolderId &id)
{
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    id = idOf(st);
    return true;
}

#else

namespace {

FolderId idOfPath(const std::filesystem::path &path)
{
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    const QByteArray hash = QCryptographicHash::hash(
        QDir::fromNativeSeparators(QString::fromStdWString(canonical.wstring())).toLower().toUtf8(),
        QCryptographicHash::Sha1);
    FolderId id;
    std::memcpy(&id.device, hash.constData(), 8);
    std::memcpy(&id.inode, hash.constData() + 8, 8);
    return id;
}

} // namespace

bool FileSystemLister::list(const QString &folder, std::vector<FolderEntry> &entries)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(folder.toStdWString()), ec);
    if (ec)
        return false;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return false;
        FolderEntry entry;
        entry.name = QString::fromStdWString(it->path().filename().wstring());
        const auto status = it->status(ec);
        if (!ec && std::filesystem::is_directory(status)) {
            entry.kind = FolderEntry::Kind::Folder;
            entry.id = idOfPath(it->path());
        } else if (!ec && std::filesystem::is_regular_file(status)) {
            entry.kind = FolderEntry::Kind::File;
            if (m_fileSizes) {
                std::error_code sizeError;
                const auto size = it->file_size(sizeError);
                if (!sizeError)
                    entry.size = std::int64_t(size);
            }
        }
        entries.push_back(std::move(entry));
    }
    return !ec;
}

bool FileSystemLister::identify(const QString &folder, FolderId &id)
{
    std::error_code ec;
    const std::filesystem::path path(folder.toStdWString());
    if (!std::filesystem::is_directory(path, ec))
        return false;
    id = idOfPath(path);
    return true;
}

#endif
