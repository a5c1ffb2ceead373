#pragma once

#include <QString>
#include <QtGlobal>

class TfileInfo;
class TvelWAVEInfo;

// What the details panel shows of a track's input and its MP3: the facts of
// the input's header (read from the file, never from the widgets) and, the
// first time the track is shown, the input's own title and artist.
struct TrackFacts
{
    qint32 dataSize = 0;      // bytes of audio the header declares (WAV), or frames x channels x sample width
    qint32 sampleRate = 0;    // samples per second
    qint32 seconds = 0;       // whole seconds
    qint32 channels = 0;      // 0 where the header reader does not tell (WAV)
    qint32 bitsPerSample = 0; // 0 where the format has none (Vorbis, Opus) or the reader does not tell (WAV)
    qint32 mp3Size = 0;       // the expected MP3 size at the track's bit rate

    // Read only when the record has not read its tags yet.
    bool tagsRead = false;
    QString title;
    QString artist;
};

// Reads the facts of the track's input (its FullName) at its bit rate. A RIFF
// WAV is read by the WAV header reader given, exactly as it always has been:
// a header that cannot be read keeps the facts of that reader's last good
// read. Every other format libsndfile reads (FLAC, Ogg Vorbis, Opus, AIFF,
// RF64, Wave64, ...) takes its facts from libsndfile; what libsndfile cannot
// open goes to the WAV reader too. Only regular files are opened.
TrackFacts readTrackFacts(const TfileInfo &track, TvelWAVEInfo &waveReader);

// Keeps in the record what it caches of the facts: the two sizes and, when
// they were read, the title and artist.
void keepTrackFacts(TfileInfo &track, const TrackFacts &facts);
