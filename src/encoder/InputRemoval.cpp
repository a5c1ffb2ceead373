#include "encoder/InputRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Why the home Trash can be no Trash; empty when it is one or can be made.
// Qt falls back to it from a volume without a Trash of its own, and Qt 6.4,
// finding it unusable, moves the file into the current folder and reports
// success: that is refused before anything moves.
QString homeTrashProblem()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString trash = dataHome + QStringLiteral("/Trash");
    const QFileInfo info(trash);
    if (info.isDir())
        return QString();
    if (info.exists() || info.isSymLink())
        return QStringLiteral("%1 is not a folder").arg(trash);
    // Qt makes the Trash itself, but not the folders above it. A new
    // account may have no data folder yet: it is made, as a desktop would,
    // for the user alone.
    const QFileInfo home(dataHome);
    if (!home.exists() && !home.isSymLink() && QDir().mkpath(dataHome))
        QFile::setPermissions(dataHome, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!QFileInfo(dataHome).isDir())
        return QStringLiteral("%1 is not a folder").arg(dataHome);
    return QString();
#else
    // The system's own Trash, which Qt reaches through the system.
    return QString();
#endif
}

InputRemoval keptOutOfTrash(const QString &why)
{
    return {InputRemoval::Kept, QStringLiteral("it could not be moved to the Trash: %1").arg(why)};
}

} // namespace

InputRemoval removeInput(const QString &path, bool permanently)
{
    QFile file(path);
    if (permanently) {
        if (file.remove())
            return {InputRemoval::Deleted, QString()};
        return {InputRemoval::Kept, QStringLiteral("it could not be deleted: %1").arg(file.errorString())};
    }
    if (const QString problem = homeTrashProblem(); !problem.isEmpty())
        return keptOutOfTrash(problem);
    if (!file.moveToTrash())
        return keptOutOfTrash(file.error() == QFileDevice::NoError ? QStringLiteral("its volume has no usable Trash")
                                                                   : file.errorString());
    return {InputRemoval::MovedToTrash, QString()};
}
