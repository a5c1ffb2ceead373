#pragma once

#include "queue/RunAlbums.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Writes complete albums' gain into their MP3s (RunAlbums::write) on a thread
// of its own, one album after the other, beside the encodes. What it hands
// back goes through its own std::mutex, which thread checkers see (Qt's event
// queue alone they do not).
class AlbumWriter
{
public:
    // written runs on the writer's thread after each album; it should only
    // post a call to the driver's thread, which then takes the failures.
    explicit AlbumWriter(std::function<void()> written);
    // Stops: see stop().
    ~AlbumWriter();
    AlbumWriter(const AlbumWriter &) = delete;
    AlbumWriter &operator=(const AlbumWriter &) = delete;

    void write(RunAlbums::Album album);
    // The failures of the albums written since the last call, and how many
    // albums were written.
    struct Written
    {
        int albums = 0;
        std::vector<RunAlbums::Failure> failures;
    };
    Written take();
    // Drops the albums not begun, waits for the one being written (each MP3 is
    // replaced whole or not at all) and ends the thread; later albums are
    // dropped.
    void stop();

private:
    void run();

    std::function<void()> m_written;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<RunAlbums::Album> m_albums;
    Written m_done;
    bool m_stopping = false;
    std::thread m_thread;
};
