#include "scan/TFindFiles.h"

#include "scan/FolderLister.h"

#include <QDir>

#include <algorithm>
#include <deque>
#include <unordered_set>
#include <vector>

namespace {

// A mask ready for matching: letters case-folded once, "*.*" reduced to "*".
struct Mask
{
    QString folded;

    explicit Mask(const QString &mask)
        : folded(mask == QLatin1String("*.*") ? QStringLiteral("*") : mask.toCaseFolded())
    {}

    // Wildcard matching written out rather than through QRegularExpression:
    // masks know "*" and "?" only ("[" is an ordinary character in them), and
    // this runs once per mask for every file of a tree of many thousands.
    bool matches(const QString &name) const
    {
        const QChar *p = folded.constData();
        const qsizetype pn = folded.size();
        const QChar *s = name.constData();
        const qsizetype sn = name.size();
        qsizetype pi = 0, si = 0, star = -1, mark = 0;
        while (si < sn) {
            if (pi < pn && p[pi] == QLatin1Char('*')) {
                star = pi++;
                mark = si;
            } else if (pi < pn && (p[pi] == QLatin1Char('?') || p[pi] == s[si].toCaseFolded())) {
                ++pi;
                ++si;
            } else if (star >= 0) {
                pi = star + 1;
                si = ++mark;
            } else {
                return false;
            }
        }
        while (pi < pn && p[pi] == QLatin1Char('*'))
            ++pi;
        return pi == pn;
    }
};

} // namespace

struct TFindFiles::Run
{
    std::vector<Mask> masks;
    std::vector<FolderEntry> entries;
    // Breadth-first walk only: the folders waiting to be searched, and every
    // folder queued so far, by who it is on disk rather than by path.
    bool recurse = false;
    bool skipHidden = false;
    std::deque<QString> queue;
    std::unordered_set<FolderId, FolderIdHash> seen;
};

TFindFiles::TFindFiles() : m_filter{QStringLiteral("*.*")}, m_lister(&FileSystemLister::instance()) {}

TFindFiles::~TFindFiles() = default;

void TFindFiles::setLister(FolderLister *lister)
{
    m_lister = lister ? lister : &FileSystemLister::instance();
}

QChar TFindFiles::separator()
{
    return QDir::separator();
}

QString TFindFiles::withSeparator(const QString &path)
{
    if (path.endsWith(separator()) || path.endsWith(QLatin1Char('/')))
        return path;
    return path + separator();
}

bool TFindFiles::matchesMask(const QString &mask, const QString &name)
{
    return Mask(mask).matches(name);
}

void TFindFiles::fileFound(const QString &) {}

void TFindFiles::Execute()
{
    m_files.clear();
    if (BeforeExecute)
        BeforeExecute(*this);

    if (!m_directory.isEmpty()) {
        Run run;
        run.recurse = m_recurse;
        run.skipHidden = m_skipHidden;
        run.masks.reserve(size_t(m_filter.size()));
        for (const QString &mask : std::as_const(m_filter))
            run.masks.emplace_back(mask);

        const QString start = withSeparator(m_directory);
        if (!m_recurse) {
            searchFolder(run, start);
        } else {
            FolderId id;
            if (m_lister->identify(start, id))
                run.seen.insert(id);
            run.queue.push_back(start);
            while (!run.queue.empty()) {
                const QString head = withSeparator(run.queue.front());
                run.queue.pop_front();
                searchFolder(run, head);
                if (Stopped())
                    break;
            }
        }
    }

    if (AfterExecute)
        AfterExecute(*this);
}

// Enters one folder: announces it, reads it once, queues its subfolders (in a
// recursive walk) and adds its files mask after mask. Reading the folder once
// for all masks and for its subfolders gives the same files in the same order
// as listing it once per mask, at a third of the cost.
void TFindFiles::searchFolder(Run &run, const QString &folder)
{
    if (OnNewPath)
        OnNewPath(*this, folder, m_stop);

    run.entries.clear();
    // A folder that cannot be read still counts as entered; what was read of it stands.
    m_lister->list(folder, run.entries);
    if (run.skipHidden) {
        run.entries.erase(
            std::remove_if(run.entries.begin(), run.entries.end(),
                           [](const FolderEntry &entry) { return entry.name.startsWith(QLatin1Char('.')); }),
            run.entries.end());
    }

    if (run.recurse) {
        for (const FolderEntry &entry : run.entries) {
            if (entry.kind == FolderEntry::Kind::Folder && run.seen.insert(entry.id).second)
                run.queue.push_back(folder + entry.name);
        }
    }

    for (const Mask &mask : run.masks) {
        for (const FolderEntry &entry : run.entries) {
            if (entry.kind != FolderEntry::Kind::File || !mask.matches(entry.name))
                continue;
            if (Stopped())
                return;
            m_files.append(folder + entry.name);
            fileFound(m_files.constLast());
        }
    }
}
