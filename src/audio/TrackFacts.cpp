/*
 * Gathers what the details panel shows of one track. readTrackFacts tries the libsndfile reader
 * first and takes its facts for any format but RIFF WAV. A RIFF WAV, or an input that reader
 * cannot open, falls back to the WAV reader's properties, which keep its last good read. Tags are
 * read only while the record has none, and keepTrackFacts then stores the two sizes and those tags
 * in the record.
 */
#include "audio/TrackFacts.h"

#include "audio/SoundFileFacts.h"
#include "audio/TvelWAVEInfo.h"
#include "audio/WaveHeader.h"
#include "tags/InputTagReader.h"
#include "tracks/TfileInfo.h"

#include <algorithm>
#include <limits>

namespace {

qint32 toInt32(qint64 value)
{
    // Negative values become 0 and anything past 2147483647 is held there, so 3000000000 reads as
    // 2147483647.
    return qint32(std::clamp<qint64>(value, 0, std::numeric_limits<qint32>::max()));
}

} // namespace

TrackFacts readTrackFacts(const TfileInfo &track, TvelWAVEInfo &waveReader)
{
    TrackFacts facts;
    const std::optional<SoundFileFacts> sound = readSoundFileFacts(track.FullName());
    // The WAV reader is always handed the track, so it names the track shown.
    waveReader.setMP3EncRate(track.EncodeBitRate);
    waveReader.setFileName(track.FullName());
    if (sound && !sound->riffWave) {
        facts.dataSize = toInt32(sound->dataSize());
        facts.sampleRate = sound->sampleRate;
        facts.seconds = toInt32(sound->frames / sound->sampleRate);
        facts.channels = sound->channels;
        facts.bitsPerSample = sound->bitsPerSample;
        // Estimated from whole seconds: 128 kbit/s for 180 s gives 128 x 180 / 8 = 2880.
        facts.mp3Size = mp3SizeEstimate(track.EncodeBitRate, facts.seconds);
    } else {
        facts.dataSize = waveReader.getWavFileSize();
        facts.sampleRate = waveReader.getWavBitRate();
        facts.seconds = waveReader.getWavSeconds();
        facts.mp3Size = waveReader.getMP3FileSize();
    }
    if (!track.InputTagsRead()) {
        const TrackTags tags = readInputTags(track.FullName());
        facts.tagsRead = true;
        facts.title = tags.title;
        facts.artist = tags.artist;
    }
    return facts;
}

void keepTrackFacts(TfileInfo &track, const TrackFacts &facts)
{
    track.InputFileSize = facts.dataSize;
    track.OutputFileSize = facts.mp3Size;
    if (facts.tagsRead) {
        track.setInputTags(facts.title, facts.artist);
    }
}
