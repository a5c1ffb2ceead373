#include "scan/CollectionWalk.h"

#include "scan/FolderLister.h"
#include "scan/TFindFiles.h"
#include "tracks/AudioTypes.h"

#include <QDir>
#include <QMimeDatabase>
#include <QMimeType>

#include <QHash>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace CollectionWalk {

namespace {

// Each folder's entries by name, so that of two paths to one folder (a link
// and the folder itself) the same one is walked on every run and machine,
// whatever order the file system lists them in.
class SortedLister : public FolderLister
{
public:
    // With sizes, keeps each file's size by its path as the scan forms it
    // (the folder, which ends in a separator, and the name).
    explicit SortedLister(QHash<QString, qint64> *sizes) : m_disk(sizes != nullptr), m_sizes(sizes) {}

    bool list(const QString &folder, std::vector<FolderEntry> &entries) override
    {
        const size_t first = entries.size();
        const bool ok = m_disk.list(folder, entries);
        std::sort(entries.begin() + std::ptrdiff_t(first), entries.end(),
                  [](const FolderEntry &a, const FolderEntry &b) { return lessPath(a.name, b.name); });
        if (m_sizes) {
            for (size_t i = first; i < entries.size(); ++i) {
                if (entries[i].kind == FolderEntry::Kind::File)
                    m_sizes->insert(folder + entries[i].name, qint64(entries[i].size));
            }
        }
        return ok;
    }
    bool identify(const QString &folder, FolderId &id) override { return m_disk.identify(folder, id); }

private:
    FileSystemLister m_disk;
    QHash<QString, qint64> *m_sizes;
};

} // namespace

bool hasAudioName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    const QString extension = fileName.mid(dot + 1).toLower();
    if (AudioTypes::extensionsWithoutType().contains(extension))
        return true;
    // The types the encoder reads, with their subtypes (Opus and Vorbis in Ogg,
    // RF64 and WAVEX as WAV); the intake checks each file's content against
    // the same types before it is encoded.
    return AudioTypes::isEncoderAudio(QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension));
}

QStringList audioFiles(const QString &folder, const std::atomic<bool> *stop, QStringList *passedOver,
                       std::vector<qint64> *sizes)
{
    // One look-up per extension: a tree holds a handful of them.
    QHash<QString, bool> byExtension;
    const auto isAudio = [&byExtension](const QString &fileName) {
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot > 0 ? fileName.mid(dot).toLower() : QString();
        if (extension.isEmpty())
            return false;
        auto known = byExtension.constFind(extension);
        if (known == byExtension.cend())
            known = byExtension.insert(extension, hasAudioName(QStringLiteral("x") + extension));
        return known.value();
    };
    if (!passedOver)
        return files(folder, isAudio, stop, sizes);
    // Every file, then parted: the ones passed over are said, not lost silently.
    QStringList audio;
    std::vector<qint64> everySize;
    const QStringList every = files(folder, {}, stop, sizes ? &everySize : nullptr);
    for (qsizetype i = 0; i < every.size(); ++i) {
        const QString &relative = every.at(i);
        if (isAudio(relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1))) {
            audio << relative;
            if (sizes)
                sizes->push_back(everySize[size_t(i)]);
        } else {
            *passedOver << relative;
        }
    }
    return audio;
}

bool lessPath(const QString &a, const QString &b)
{
    // Compared as if "/" came before every other character.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ca = a.at(i);
        const QChar cb = b.at(i);
        if (ca == cb)
            continue;
        if (ca == QLatin1Char('/'))
            return true;
        if (cb == QLatin1Char('/'))
            return false;
        return ca.unicode() < cb.unicode();
    }
    return a.size() < b.size();
}

QStringList files(const QString &folder, const std::function<bool(const QString &fileName)> &take,
                  const std::atomic<bool> *stop, std::vector<qint64> *sizes)
{
    QHash<QString, qint64> sizeOf;
    SortedLister lister(sizes ? &sizeOf : nullptr);
    TFindFiles scan;
    scan.setLister(&lister);
    scan.setDirectory(folder);
    scan.setRecurse(true);
    scan.setSkipHidden(true);
    if (stop) {
        scan.OnNewPath = [stop](TFindFiles &sender, const QString &, std::atomic<bool> &) {
            if (stop->load())
                sender.Stop();
        };
    }
    scan.Execute();

    const QString start = QDir::fromNativeSeparators(TFindFiles::withSeparator(folder));
    QStringList found;
    found.reserve(scan.Files().size());
    std::vector<std::pair<QString, qint64>> withSizes;
    for (const QString &path : scan.Files()) {
        QString relative = QDir::fromNativeSeparators(path).mid(start.size());
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        if (take && !take(relative.mid(slash + 1)))
            continue;
        if (sizes)
            withSizes.emplace_back(std::move(relative), sizeOf.value(path, -1));
        else
            found.append(std::move(relative));
    }
    if (!sizes) {
        std::sort(found.begin(), found.end(), lessPath);
        return found;
    }
    std::sort(withSizes.begin(), withSizes.end(),
              [](const auto &a, const auto &b) { return lessPath(a.first, b.first); });
    sizes->reserve(sizes->size() + withSizes.size());
    for (auto &file : withSizes) {
        found.append(std::move(file.first));
        sizes->push_back(file.second);
    }
    return found;
}

} // namespace CollectionWalk
