#include "queue/RunOutputs.h"

#include <QDir>
#include <QFileInfo>

QString RunOutputs::key(const QString &path)
{
    const QFileInfo info(path);
    QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(info.absolutePath());
    QString result = QDir::cleanPath(folder + QLatin1Char('/') + info.fileName());
#ifdef Q_OS_WIN
    result = result.toCaseFolded();
#endif
    return result;
}

const RunOutputs::Writer *RunOutputs::writerOf(const QString &output) const
{
    const QString k = key(output);
    const auto it = m_writers.constFind(k);
    if (it == m_writers.constEnd())
        return nullptr;
    if (!it->inFlight && !QFileInfo::exists(k))
        return nullptr;
    return &*it;
}

void RunOutputs::startWriting(const QString &output, const QString &input)
{
    m_writers.insert(key(output), Writer{input, true});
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
