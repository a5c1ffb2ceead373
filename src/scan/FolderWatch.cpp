/*
 * Watches folder trees and hands out audio files once they are finished. walk() registers each
 * folder in m_folders by path and in m_ids by disk identity, linking it into its parent's folders
 * set; files present at the start are recorded as known, and files that arrive later are queued.
 * heard() sends each event to entry() or rescan(). wait() queues a path and starts the timer, and
 * recheck() sorts the waiting paths into finished, refused or gone. takeFinished() looks at each
 * file once more before handing it out, and announce() emits news() whenever anything is ready to
 * be taken.
 */
#include "scan/FolderWatch.h"

#include "encoder/InputWriters.h"
#include "scan/CollectionWalk.h"
#include "tracks/InputIntake.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace {

bool hidden(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

QString joined(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

bool isBelow(const QString &path, const QString &folder)
{
    // The slash check stops sibling names from counting as below: "a/bc" is not below "a/b", but
    // "a/b/c" is.
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// "a/b/x.wav": "a/b" and "x.wav".
std::pair<QString, QString> split(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return {path.left(slash), path.mid(slash + 1)};
}

} // namespace

FolderWatch::FolderWatch(Timing timing, std::unique_ptr<FolderEvents> events, QObject *parent)
    : QObject(parent), m_timing(timing), m_events(events ? std::move(events) : FolderEvents::system())
{
    connect(m_events.get(), &FolderEvents::changed, this, &FolderWatch::heard);
    // Clamped so a zero or negative recheckMs still gives a 1 ms interval.
    m_recheck.setInterval(std::max(1, m_timing.recheckMs));
    connect(&m_recheck, &QTimer::timeout, this, &FolderWatch::recheck);
}

FolderWatch::~FolderWatch() = default;

void FolderWatch::watchTree(const QString &root)
{
    // The root is its own tree's root, with an empty relative path; its files count as known, so
    // only a later change makes them finished.
    walk(root, root, QString(), Found::Known);
    // Reports at once any folders the system refused to watch.
    announce();
}

void FolderWatch::walk(const QString &top, QString root, const QString &relative, Found found)
{
    // Breadth first, as the collection walk goes. Each folder is watched
    // before it is listed, so a file made in it meanwhile is heard of or
    // listed, or both.
    FolderLister &lister = FileSystemLister::instance();
    std::deque<std::pair<QString, QString>> folders{{top, relative}};
    std::vector<FolderEntry> entries;
    while (!folders.empty()) {
        const auto [folder, below] = std::move(folders.front());
        folders.pop_front();
        FolderId id;
        // m_ids holds only watched folders, so a second path to one of them is skipped here.
        if (!lister.identify(folder, id) || m_ids.count(id) > 0)
            continue; // gone, or watched already by another path
        const FolderEvents::Added added = m_events->add(folder);
        Folder *watched = nullptr;
        if (added.watched) {
            m_ids.insert(id);
            // The pointer is used only within this iteration, before the next insert into
            // m_folders could move the entry.
            watched = &m_folders.insert(folder, Folder{root, below, id, {}, {}}).value();
            const auto [parent, name] = split(folder);
            // The parent's folders set is what lets forgetFolder() reach this folder from above.
            if (const auto above = m_folders.find(parent); above != m_folders.end())
                above->folders.insert(name);
        } else {
            // An unwatched folder is still listed so its subfolders are tried, but with watched
            // null its files are not tracked.
            m_unwatched.append({folder, added.reason, added.limitReached});
        }
        entries.clear();
        // A failed listing is not treated as fatal; whatever entries were read are used.
        lister.list(folder, entries);
        // In the collection's order, so the same folders are watched on
        // every run when the system's limit leaves some out.
        std::sort(entries.begin(), entries.end(),
                  [](const FolderEntry &a, const FolderEntry &b) { return CollectionWalk::lessPath(a.name, b.name); });
        for (const FolderEntry &entry : entries) {
            if (hidden(entry.name))
                continue;
            const QString path = joined(folder, entry.name);
            if (entry.kind == FolderEntry::Kind::Folder) {
                // Below a folder the system would not watch, the others are
                // still listed: each is named among those not watched.
                folders.emplace_back(path, below + entry.name + QLatin1Char('/'));
            } else if (entry.kind == FolderEntry::Kind::File && watched && CollectionWalk::hasAudioName(entry.name)) {
                // At the start a file's current state is stored so that it is not reported; in an
                // arrived folder each audio file goes to the waiting queue instead.
                if (found == Found::Known)
                    watched->known.insert(entry.name, fileStateOfPath(path));
                else
                    wait(path);
            }
        }
    }
}

void FolderWatch::heard(const QString &folder, const QString &name)
{
    // Events can still arrive for a folder that forget() has already dropped.
    if (!m_folders.contains(folder))
        return; // forgotten meanwhile
    // An event without a name makes the whole folder be looked at again.
    if (name.isEmpty())
        rescan(folder);
    else if (!hidden(name))
        entry(folder, name);
    announce();
}

void FolderWatch::entry(const QString &folder, const QString &name)
{
    const QString path = joined(folder, name);
    const QFileInfo info(path); // through links, as the walk follows them
    if (info.isDir()) {
        // A folder made or moved in: watched, with what it holds already.
        if (!m_folders.contains(path)) {
            // This lookup cannot create an entry, because heard() has already checked that the
            // folder is watched; root is passed by value since walk() inserts into m_folders.
            const Folder &parent = m_folders[folder];
            walk(path, parent.root, parent.relative + name + QLatin1Char('/'), Found::Arrived);
        }
    } else if (!info.exists()) {
        // Nothing stands there any more, so the path and anything below it are dropped.
        forget(path);
    } else if (info.isFile() && CollectionWalk::hasAudioName(name)) {
        wait(path);
    }
}

void FolderWatch::rescan(const QString &folder)
{
    FolderId id;
    // Comparing identities catches a folder that was replaced by another one at the same path.
    if (!FileSystemLister::instance().identify(folder, id) || !(id == m_folders.value(folder).id)) {
        // Removed, or moved away (what may stand at its path now is another folder).
        forget(folder);
        return;
    }
    std::vector<FolderEntry> entries;
    FileSystemLister::instance().list(folder, entries);
    QSet<QString> present;
    for (const FolderEntry &entry : entries) {
        if (hidden(entry.name))
            continue;
        const QString path = joined(folder, entry.name);
        present.insert(entry.name);
        if (entry.kind == FolderEntry::Kind::Folder && !m_folders.contains(path)) {
            const Folder &parent = m_folders[folder];
            walk(path, parent.root, parent.relative + entry.name + QLatin1Char('/'), Found::Arrived);
        } else if (entry.kind == FolderEntry::Kind::File && CollectionWalk::hasAudioName(entry.name)) {
            const FileState *known = knownState(path);
            // A file is queued when nothing is known of it, or when its state differs from the
            // known one.
            if (!known || *known != fileStateOfPath(path))
                wait(path);
        }
    }
    // What went from it meanwhile.
    const Folder &scanned = m_folders[folder];
    // The names are collected before anything is forgotten, because forget() edits scanned's sets
    // and can erase entries of m_folders.
    QStringList gone;
    for (const QString &name : scanned.folders) {
        if (!present.contains(name))
            gone << joined(folder, name);
    }
    for (const QString &name : scanned.known.keys()) {
        if (!present.contains(name))
            gone << joined(folder, name);
    }
    for (const QString &path : std::as_const(gone))
        forget(path);
}

void FolderWatch::forget(const QString &path)
{
    const auto [parent, name] = split(path);
    if (const auto above = m_folders.find(parent); above != m_folders.end()) {
        // The path may name a file or a folder, so both sets of the parent drop it.
        above->known.remove(name);
        above->folders.remove(name);
    }
    // The predicate matches the path itself and anything under it: forgetting "a/b" drops
    // "a/b/x.wav" but keeps "a/bc.wav".
    const auto below = [&path](const QString &other) { return other == path || isBelow(other, path); };
    m_waiting.removeIf(below);
    m_finished.removeIf([&below](const auto &item) { return below(item.key()); });
    // For a file's path, forgetFolder() finds nothing and returns.
    forgetFolder(path);
}

void FolderWatch::forgetFolder(const QString &folder)
{
    const auto found = m_folders.find(folder);
    if (found == m_folders.end())
        return;
    // The folder is moved out before it is erased, so its child names outlive the erase and the
    // recursion below.
    const Folder gone = std::move(found.value());
    m_folders.erase(found);
    m_events->remove(folder);
    m_ids.erase(gone.id);
    for (const QString &name : gone.folders)
        forgetFolder(joined(folder, name));
}

FileState *FolderWatch::knownState(const QString &path)
{
    const auto [folder, name] = split(path);
    const auto found = m_folders.find(folder);
    if (found == m_folders.end())
        return nullptr;
    const auto known = found->known.find(name);
    return known == found->known.end() ? nullptr : &known.value();
}

void FolderWatch::setKnown(const QString &path, const FileState &state)
{
    const auto [folder, name] = split(path);
    if (const auto found = m_folders.find(folder); found != m_folders.end())
        found->known.insert(name, state);
}

void FolderWatch::wait(const QString &path)
{
    // Being a set, the queue holds each path once however often it is heard of.
    m_waiting.insert(path);
    if (!m_recheck.isActive())
        m_recheck.start();
}

FolderWatch::Look FolderWatch::look(const QString &path, FileState *state, QString *reason)
{
    *state = fileStateOfPath(path);
    // No file could be read at the path.
    if (!state->known)
        return Look::Gone;
    if (const FileState *known = knownState(path); known && *known == *state)
        return Look::Unchanged;
    // Times are compared in nanoseconds: with settleMs 2000, a file modified 1.5 s ago is 1.5e9 ns
    // old, below 2e9, so it waits.
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    if (nowNs - state->modifiedNs < m_timing.settleMs * 1000000)
        return Look::Wait;
    // No one may have it open for writing. Where the system cannot tell (no
    // leases on its file system, another user's file), the settle time alone
    // decides.
    const PathWriterCheck writers = writerCheckOfPath(path, *state);
    // A state that changed between the two reads means the file is still being written.
    if (writers.writers.state == WriterCheck::WriterOpen || writers.state != *state)
        return Look::Wait;
    const InputIntake intake = intakeOf(path);
    if (intake.isTrack())
        return Look::Finished;
    // Missing paths and paths that are not files count as gone, not as refused.
    if (intake.kind == InputKind::Missing || intake.kind == InputKind::NotAFile)
        return Look::Gone;
    *reason = intake.reason;
    return Look::Refused;
}

void FolderWatch::recheck()
{
    // The set is swapped out so that Wait results refill a fresh m_waiting, and so that forget()
    // can edit m_waiting without disturbing this loop.
    const QSet<QString> waiting = std::exchange(m_waiting, {});
    for (const QString &path : waiting) {
        FileState state;
        QString reason;
        switch (look(path, &state, &reason)) {
        case Look::Wait:
            m_waiting.insert(path);
            break;
        case Look::Finished:
            m_finished.insert(path, state);
            break;
        case Look::Refused:
            // Said once; a later change makes it a candidate again.
            setKnown(path, state);
            m_finished.remove(path);
            m_refused.append({path, reason});
            break;
        case Look::Gone:
            forget(path);
            break;
        case Look::Unchanged:
            break;
        }
    }
    // The timer runs only while something waits; wait() starts it again when needed.
    if (m_waiting.isEmpty())
        m_recheck.stop();
    announce();
}

QList<FolderWatch::File> FolderWatch::takeFinished()
{
    QStringList paths = m_finished.keys();
    // Sorting puts the files in the collection's order, as the header promises.
    std::sort(paths.begin(), paths.end(), CollectionWalk::lessPath);
    QList<File> files;
    for (const QString &path : std::as_const(paths)) {
        const FileState found = m_finished.take(path);
        FileState state;
        QString reason;
        const Look now = look(path, &state, &reason);
        // A file changed since it was found finished goes back to waiting rather than out early.
        if (now == Look::Wait || (now == Look::Finished && state != found)) {
            wait(path);
            continue;
        }
        if (now == Look::Refused) {
            setKnown(path, state);
            m_refused.append({path, reason});
            continue;
        }
        const auto [folder, name] = split(path);
        const auto watched = m_folders.find(folder);
        // Gone and Unchanged files are dropped, as are files whose folder has stopped being
        // watched.
        if (now != Look::Finished || watched == m_folders.end())
            continue;
        // Storing the state keeps the file from being handed out again unless it changes.
        watched->known.insert(name, state);
        files.append({watched->root, watched->relative + name});
    }
    return files;
}

QList<FolderWatch::Refusal> FolderWatch::takeRefused()
{
    return std::exchange(m_refused, {});
}

QList<FolderWatch::Unwatched> FolderWatch::takeUnwatched()
{
    return std::exchange(m_unwatched, {});
}

void FolderWatch::announce()
{
    // The signal is emitted only when there is something to take.
    if (!m_finished.isEmpty() || !m_refused.isEmpty() || !m_unwatched.isEmpty())
        emit news();
}
