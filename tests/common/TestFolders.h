// Folder-tree fixtures for the scan and locate tests, written into a folder
// the test owns (a QTemporaryDir).
#ifndef MARLISK_TESTFOLDERS_H
#define MARLISK_TESTFOLDERS_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestFolders {

// Makes each entry below root, parents first as needed:
//   "S/A/"             a folder
//   "S/take.wav"       an empty file
//   "S/L -> S/A"       a symbolic link to root + "/S/A"
//   "S/D -> !missing"  a symbolic link to a path that does not exist
// Returns false (and says why through qWarning) when an entry cannot be made.
bool makeTree(const QString &root, const QStringList &entries);

// The paths with root and the separator after it taken off the front.
QStringList relative(const QString &root, const QStringList &paths);

// A file named by raw bytes (not necessarily UTF-8, so not expressible as a
// QString), written into folder through open(2) and unlinked again when this
// goes: QTemporaryDir finds its files through QStrings and cannot remove it.
class RawNamedFile
{
public:
    RawNamedFile(const QString &folder, const QByteArray &name, const QByteArray &contents);
    ~RawNamedFile();
    RawNamedFile(const RawNamedFile &) = delete;
    RawNamedFile &operator=(const RawNamedFile &) = delete;

    // The path as the program sees it (QFile::decodeName: bad bytes become
    // U+FFFD); empty when the file could not be written.
    QString path() const { return m_written ? QFile::decodeName(m_path) : QString(); }
    QByteArray encodedPath() const { return m_path; }
    bool exists() const;

private:
    QByteArray m_path;
    bool m_written = false;
};

// The bytes of a regular file; empty when there is none.
QByteArray fileBytes(const QString &path);

// While alive, no file of this process grows past `bytes`: a write beyond
// fails with EFBIG (SIGXFSZ ignored meanwhile), as on a full disk; root is
// bound by it too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(quint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    quint64 m_before = 0;
    void (*m_signal)(int) = nullptr;
};

// While alive, this thread reads and searches folders as their permission
// bits say, even as root (whose capabilities normally pass every check), and
// takes leases only on files it owns. Only the calling thread is affected;
// threads started meanwhile inherit it.
class ObeyPermissions
{
public:
    ObeyPermissions();
    ~ObeyPermissions();
    ObeyPermissions(const ObeyPermissions &) = delete;
    ObeyPermissions &operator=(const ObeyPermissions &) = delete;

    // False when the capabilities could not be dropped.
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
    bool m_dropped = false;
    unsigned m_saved = 0;
};

// While alive, HOME and XDG_DATA_HOME name folders inside a temporary folder
// of its own, so what the program moves to the Trash lands in trashFiles()
// here and never in the user's Trash. Qt uses the home Trash for files on the
// volume of HOME: the temporary folders of a test share that volume.
// Programs the test starts inherit it. One lives at a time: each puts back
// what was set when it was made.
class TrashHome
{
public:
    TrashHome();
    ~TrashHome();
    TrashHome(const TrashHome &) = delete;
    TrashHome &operator=(const TrashHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString dataHome() const { return m_dir.filePath(QStringLiteral("data")); }
    QString trash() const { return dataHome() + QStringLiteral("/Trash"); }
    QString trashFiles() const { return trash() + QStringLiteral("/files"); }
    QString trashInfo() const { return trash() + QStringLiteral("/info"); }
    // The names in the Trash, sorted.
    QStringList trashedNames() const;
    // Makes the Trash unusable: a regular file where its folder would be.
    bool breakTrash() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldDataHome;
    bool m_hadHome = false;
    bool m_hadDataHome = false;
};

} // namespace TestFolders

#endif
