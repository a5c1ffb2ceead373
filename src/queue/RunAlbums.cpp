#include "queue/RunAlbums.h"

#include "encoder/LoudnessMeter.h"
#include "tags/Mp3TagWriter.h"
#include "tracks/TfileInfo.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

QString RunAlbums::folderOf(const TfileInfo &track)
{
    return QDir::cleanPath(QFileInfo(track.inputPath()).absolutePath());
}

void RunAlbums::clear()
{
    m_folderOf.clear();
    m_inRun.clear();
    m_albums.clear();
    m_completed.clear();
}

void RunAlbums::join(const TfileInfo *track)
{
    if (!track || m_folderOf.count(track))
        return;
    const QString folder = folderOf(*track);
    m_folderOf.emplace(track, folder);
    ++m_inRun[folder];
    m_completed.remove(folder);
}

void RunAlbums::leave(const TfileInfo *track)
{
    const auto it = m_folderOf.find(track);
    if (it == m_folderOf.end())
        return;
    const QString folder = it->second;
    m_folderOf.erase(it);
    const auto count = m_inRun.find(folder);
    if (count == m_inRun.end() || --count.value() > 0)
        return;
    m_inRun.erase(count);
    const auto album = m_albums.lower_bound({folder, QString()});
    if (album != m_albums.end() && album->first.first == folder)
        m_completed.insert(folder);
}

void RunAlbums::rejoin(const std::vector<const TfileInfo *> &tracks)
{
    m_folderOf.clear();
    m_inRun.clear();
    for (const TfileInfo *track : tracks)
        join(track);
    // Folders with albums and no track in the run any more are complete.
    for (const auto &album : m_albums) {
        if (!m_inRun.contains(album.second.folder))
            m_completed.insert(album.second.folder);
    }
}

void RunAlbums::encoded(const TfileInfo *track, const QString &album, Track done)
{
    const auto it = m_folderOf.find(track);
    const QString folder = it != m_folderOf.end() ? it->second : folderOf(*track);
    Album &entry = m_albums[{folder, album}];
    entry.folder = folder;
    entry.name = album;
    entry.tracks.push_back(std::move(done));
}

std::vector<RunAlbums::Album> RunAlbums::takeComplete()
{
    std::vector<Album> complete;
    for (const QString &folder : std::as_const(m_completed)) {
        auto it = m_albums.lower_bound({folder, QString()});
        while (it != m_albums.end() && it->first.first == folder) {
            complete.push_back(std::move(it->second));
            it = m_albums.erase(it);
        }
    }
    m_completed.clear();
    return complete;
}

std::vector<RunAlbums::Album> RunAlbums::takeAll()
{
    std::vector<Album> all;
    all.reserve(m_albums.size());
    for (auto &album : m_albums)
        all.push_back(std::move(album.second));
    m_albums.clear();
    m_completed.clear();
    return all;
}

std::vector<RunAlbums::Failure> RunAlbums::write(const Album &album)
{
    std::vector<std::shared_ptr<const LoudnessMeter>> meters;
    double peak = 0.0;
    for (const Track &track : album.tracks) {
        meters.push_back(track.meter);
        if (track.meter)
            peak = std::max(peak, track.meter->peak());
    }
    const double lufs = LoudnessMeter::integratedLufs(meters);
    if (!std::isfinite(lufs))
        return {};
    const double gain = LoudnessMeter::gainDb(lufs);
    std::vector<Failure> failures;
    for (const Track &track : album.tracks) {
        const QString failure =
            writeAlbumGain(track.mp3, gain, peak, [&track] { return fileStateOfPath(track.mp3) == track.mp3State; });
        if (!failure.isEmpty())
            failures.push_back({track.mp3, failure});
    }
    return failures;
}
