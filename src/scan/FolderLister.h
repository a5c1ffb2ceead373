#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Who a folder is on disk, whatever path reached it: the walk uses it to
// search a folder once even when links lead to it again.
struct FolderId
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FolderId &other) const { return device == other.device && inode == other.inode; }
};

struct FolderIdHash
{
    std::size_t operator()(const FolderId &id) const noexcept
    {
        return std::size_t(id.inode * 0x9E3779B97F4A7C15ull) ^ std::size_t(id.device);
    }
};

// One entry of a folder listing. Links count as what they point to; a link
// that leads nowhere, a FIFO, a socket or a device is neither a file nor a folder.
struct FolderEntry
{
    enum class Kind : std::uint8_t
    {
        File,
        Folder,
        Other
    };

    QString name;
    Kind kind = Kind::Other;
    FolderId id; // set for folders only
    // A file's size in bytes (of what a link points to), when the lister
    // was asked for sizes and could read it; -1 otherwise.
    std::int64_t size = -1;
};

// Lists folders for the scan. The scan's own lister reads the file system;
// tests put slow or failing folders in its place.
class FolderLister
{
public:
    virtual ~FolderLister() = default;

    // Fills entries with the folder's entries in the order the file system
    // gives them, "." and ".." left out, hidden entries included. Gives false
    // when the folder cannot be listed (missing, not a folder, no permission);
    // entries then holds whatever was read before the failure. Entries whose
    // names are not valid UTF-8 are left out: their QString names would lead
    // to other files of the substituted names.
    virtual bool list(const QString &folder, std::vector<FolderEntry> &entries) = 0;

    // Who the folder is; false when it cannot be found or is not a folder.
    virtual bool identify(const QString &folder, FolderId &id) = 0;
};

// The file system's own listing.
class FileSystemLister : public FolderLister
{
public:
    // With fileSizes, every file's size is read as it is listed: one stat()
    // of the entry by name in the folder being read (links and entries of
    // unknown type are looked at anyway, and give theirs at no extra cost).
    explicit FileSystemLister(bool fileSizes = false) : m_fileSizes(fileSizes) {}

    bool list(const QString &folder, std::vector<FolderEntry> &entries) override;
    bool identify(const QString &folder, FolderId &id) override;

    // The one lister without sizes that every scan shares.
    static FileSystemLister &instance();

private:
    bool m_fileSizes = false;
};
