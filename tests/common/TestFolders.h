// Folder-tree fixtures for the scan and locate tests, written into a folder
// the test owns (a QTemporaryDir).
#ifndef MARLISK_TESTFOLDERS_H
#define MARLISK_TESTFOLDERS_H

#include <QString>
#include <QStringList>

namespace testfolders {

// Makes each entry below root, parents first as needed:
//   "S/A/"             a folder
//   "S/take.wav"       an empty file
//   "S/L -> S/A"       a symbolic link to root + "/S/A"
//   "S/D -> !missing"  a symbolic link to a path that does not exist
// Returns false (and says why through qWarning) when an entry cannot be made.
bool makeTree(const QString &root, const QStringList &entries);

// The paths with root and the separator after it taken off the front.
QStringList relative(const QString &root, const QStringList &paths);

// While alive, this thread reads and searches folders as their permission
// bits say, even as root (whose capabilities normally pass every check). Only
// the calling thread is affected; threads started meanwhile inherit it.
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

} // namespace testfolders

#endif
