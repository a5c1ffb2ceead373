#include "queue/AlbumWriter.h"

#include <exception>

AlbumWriter::AlbumWriter(std::function<void()> written) : m_written(std::move(written)) {}

AlbumWriter::~AlbumWriter()
{
    stop();
}

void AlbumWriter::write(RunAlbums::Album album)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping)
        return;
    m_albums.push_back(std::move(album));
    // Started with the first album: a run without album gain has no thread.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    m_wake.notify_one();
}

AlbumWriter::Written AlbumWriter::take()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Written done = std::move(m_done);
    m_done = Written();
    return done;
}

void AlbumWriter::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_albums.clear();
        m_wake.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void AlbumWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_albums.empty(); });
        if (m_albums.empty())
            return;
        const RunAlbums::Album album = std::move(m_albums.front());
        m_albums.pop_front();
        lock.unlock();
        std::vector<RunAlbums::Failure> failures;
        try {
            failures = RunAlbums::write(album);
        } catch (const std::exception &e) {
            // Out of memory, most likely: the album's MP3s keep their tracks' gain.
            const QString mp3 = album.tracks.empty() ? album.folder : album.tracks.front().mp3;
            failures.push_back({mp3, QStringLiteral("Unable to write the album gain of %1: %2")
                                         .arg(mp3, QString::fromLocal8Bit(e.what()))});
        }
        lock.lock();
        ++m_done.albums;
        for (RunAlbums::Failure &failure : failures)
            m_done.failures.push_back(std::move(failure));
        lock.unlock();
        if (m_written)
            m_written();
        lock.lock();
    }
}
