/*
 * Copies an MP3 in 1 MiB chunks through Mp3Output, which gives it the target name only in
 * moveToTarget, then sets the copy's modification time to the source's.
 */
#include "queue/Mp3Copy.h"

#include "encoder/Mp3Output.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

QString copyMp3(const QString &source, const QString &target, bool replace, const std::atomic<bool> *stop)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("Unable to copy %1: %2").arg(source, in.errorString());
    const QDateTime modified = QFileInfo(in).lastModified();
    Mp3Output out(target, replace, source);
    QString error;
    if (!out.open(&error))
        return QStringLiteral("Unable to copy %1: %2").arg(source, error);
    constexpr qint64 Chunk = 1 << 20;
    while (!in.atEnd()) {
        if (stop && stop->load())
            return QStringLiteral("Unable to copy %1: stopped").arg(source);
        const QByteArray bytes = in.read(Chunk);
        // An empty read before the end is a read error; reporting it keeps the loop from spinning
        // forever.
        if (bytes.isEmpty())
            return QStringLiteral("Unable to copy %1: %2").arg(source, in.errorString());
        if (!out.write(bytes.constData(), bytes.size()))
            return QStringLiteral("Unable to copy %1: the copy could not be written").arg(source);
    }
    out.close();
    if (!out.moveToTarget(true, &error))
        return QStringLiteral("Unable to copy %1: %2").arg(source, error);
    QFile copy(target);
    // The time is set on the file under its final name; if that file cannot be opened, the copy
    // stands without it and no error is returned.
    if (copy.open(QIODevice::ReadWrite))
        copy.setFileTime(modified, QFileDevice::FileModificationTime);
    return QString();
}
