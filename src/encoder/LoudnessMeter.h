#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

// The EBU R128 (ITU-R BS.1770) loudness of one track, measured with libebur128
// on the 16-bit samples the encode hands to the encoder library, as they go
// by: no second decode. Its integrated loudness gives the track's ReplayGain
// 2.0 gain (against -18 LUFS), and the loudness of several finished meters
// together gives their album's: the blocks of all tracks gated as one
// programme, not an average of the tracks' figures.
//
// The peak is the sample peak (the largest sample value, 1.0 at full scale),
// as rsgain writes it by default (loudgain writes the true peak): a true peak
// of the input, four times oversampled, would cost about a third of the
// encode's time here, and still not be the MP3's, whose coding moves the
// peaks between samples anyway.
//
// Not thread-safe: the encode feeds it on its worker, then hands it on
// finished, and from then on it is only read.
class LoudnessMeter
{
public:
    // The loudness a ReplayGain 2.0 gain brings a track or album to.
    static constexpr double ReferenceLufs = -18.0;

    // For interleaved samples of 1 or 2 channels at sampleRate Hz. A mono
    // track is measured as one channel, as loudgain and rsgain measure it.
    LoudnessMeter(int channels, int sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter &) = delete;
    LoudnessMeter &operator=(const LoudnessMeter &) = delete;

    // False when libebur128 refused the channels or rate, or had no memory;
    // such a meter measures nothing.
    bool isValid() const { return m_state != nullptr; }

    // Adds frames (one sample of each channel) of interleaved samples.
    // False when libebur128 ran out of memory; the meter is then invalid.
    bool add(const qint16 *samples, qint64 frames);

    // Ends the measurement: keeps the loudness of the blocks measured so far
    // (the unfinished last block, which the integrated loudness never counts,
    // is dropped) and the peak, and frees the audio window, so that an album's
    // finished meters take little memory while they wait for its last track.
    void finish();

    // The integrated (gated) loudness in LUFS; -infinity when no block is
    // loud enough to count (silence, or less than 0.4 s of audio).
    double integratedLufs() const;
    // The largest sample value of any channel, 1.0 at full scale (-32768).
    double peak() const;

    // The integrated loudness of the meters' blocks together: their album's.
    // -infinity as above, or when there is no valid meter.
    static double integratedLufs(const std::vector<std::shared_ptr<const LoudnessMeter>> &meters);

    // The ReplayGain 2.0 gain for a loudness: the dB to add to reach -18 LUFS.
    static double gainDb(double lufs) { return ReferenceLufs - lufs; }

private:
    // libebur128's state, whose type cannot be declared ahead.
    struct State;
    std::unique_ptr<State> m_state;
    double m_peak = 0.0;
    bool m_finished = false;
};
