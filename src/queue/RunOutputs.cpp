#include "queue/RunOutputs.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString cleanPath(const QString &path)
{
    const QFileInfo info(path);
    QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(info.absolutePath());
    return QDir::cleanPath(folder + QLatin1Char('/') + info.fileName());
}

} // namespace

QString RunOutputs::key(const QString &path)
{
    return cleanPath(path).toCaseFolded();
}

const RunOutputs::Writer *RunOutputs::writerOf(const QString &output) const
{
    // No key is made (it asks the file system for the folder's real path)
    // while nothing was written: tracks refused one after the other ask here.
    if (m_writers.isEmpty())
        return nullptr;
    const QString k = key(output);
    const auto it = m_writers.constFind(k);
    if (it == m_writers.constEnd())
        return nullptr;
    if (!it->inFlight && !QFileInfo::exists(it->path))
        return nullptr;
    return &*it;
}

void RunOutputs::startWriting(const QString &output, const QString &input)
{
    m_writers.insert(key(output), Writer{input, true, cleanPath(output)});
}

void RunOutputs::finishWriting(const QString &output)
{
    const auto it = m_writers.find(key(output));
    if (it != m_writers.end())
        it->inFlight = false;
}

void RunOutputs::forget(const QString &output)
{
    m_writers.remove(key(output));
}
