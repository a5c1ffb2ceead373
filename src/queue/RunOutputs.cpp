#include "queue/RunOutputs.h"

#include "encoder/FileState.h"

#include <QFileInfo>
#include <QHashFunctions>

QString RunOutputs::Entry::path() const
{
    return pathAndInput.left(pathAndInput.indexOf(QChar(0)));
}

QString RunOutputs::Entry::input() const
{
    return pathAndInput.mid(pathAndInput.indexOf(QChar(0)) + 1);
}

RunOutputs::Entries::const_iterator RunOutputs::find(const QString &k) const
{
    // Keys that hash alike are told apart by the keys of their paths.
    const auto [first, last] = m_writers.equal_range(qHash(k));
    for (auto it = first; it != last; ++it) {
        if (it->second.path().toCaseFolded() == k)
            return it;
    }
    return m_writers.end();
}

RunOutputs::Entries::iterator RunOutputs::find(const QString &k)
{
    const auto [first, last] = m_writers.equal_range(qHash(k));
    for (auto it = first; it != last; ++it) {
        if (it->second.path().toCaseFolded() == k)
            return it;
    }
    return m_writers.end();
}

std::optional<RunOutputs::Writer> RunOutputs::writerOf(const QString &output) const
{
    // No key is made (it asks the file system for the folder's real path)
    // while nothing was written: tracks refused one after the other ask here.
    if (m_writers.empty())
        return std::nullopt;
    const auto it = find(sameFileKey(output));
    if (it == m_writers.end())
        return std::nullopt;
    Writer writer{it->second.input(), it->second.inFlight, it->second.path()};
    if (!writer.inFlight && !QFileInfo::exists(writer.path))
        return std::nullopt;
    return writer;
}

bool RunOutputs::contains(const QString &output) const
{
    return !m_writers.empty() && find(sameFileKey(output)) != m_writers.end();
}

void RunOutputs::startWriting(const QString &output, const QString &input)
{
    // One look at the file system for both the path and its key.
    const QString resolved = resolvedFilePath(output);
    const QString k = resolved.toCaseFolded();
    Entry entry{resolved + QChar(0) + input, true};
    const auto it = find(k);
    if (it != m_writers.end())
        it->second = std::move(entry);
    else
        m_writers.emplace(qHash(k), std::move(entry));
}

void RunOutputs::finishWriting(const QString &output)
{
    const auto it = find(sameFileKey(output));
    if (it != m_writers.end())
        it->second.inFlight = false;
}

void RunOutputs::forget(const QString &output)
{
    const auto it = find(sameFileKey(output));
    if (it != m_writers.end())
        m_writers.erase(it);
}
