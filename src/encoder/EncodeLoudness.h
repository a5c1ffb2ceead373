#pragma once

#include <memory>

class LoudnessMeter;

// What an encode measured of its track's loudness (EncodeQuality::measuresGain):
// the ReplayGain 2.0 gain that brings it to -18 LUFS, and its peak, 1.0 at full
// scale; and the finished meter, from which its album's loudness is measured
// with the other tracks'. measured is false when no gain was measured (the
// loudness off, or a track too short or silent to have one); the peak and the
// meter may be there even then.
struct EncodeLoudness
{
    bool measured = false;
    double trackGainDb = 0.0;
    double trackPeak = 0.0;
    std::shared_ptr<const LoudnessMeter> meter;
};
