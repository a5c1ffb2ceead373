#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// What libsndfile tells of an audio file of any format it reads (FLAC, Ogg
// Vorbis, Opus, AIFF, Wave64, RF64, CAF, AU, ...) from its header.
struct SoundFileFacts
{
    qint64 frames = 0; // as libsndfile counts them: what is there, not what a header promises
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0; // 0 for the compressed formats that have none (Vorbis, Opus, ...)
    bool riffWave = false; // a RIFF WAV (plain or extensible), whose facts the WAV header reader gives
    QString formatName;    // libsndfile's name of the container, "FLAC (Free Lossless Audio Codec)"

    // The audio's size as samples of its own width (16 bits when it has none).
    qint64 dataSize() const;
};

// The facts of a regular file libsndfile reads; nothing for anything else (a
// FIFO or a device is never opened).
std::optional<SoundFileFacts> readSoundFileFacts(const QString &path);

// The file name patterns ("*.flac", "*.ogg", ...) of the formats the installed
// libsndfile reads, as its own format list names them, with the other names
// those formats go by. MPEG audio and header-less raw files are left out: an
// MP3 is refused as an input, and a raw file has no name of its own.
QStringList readableAudioPatterns();
