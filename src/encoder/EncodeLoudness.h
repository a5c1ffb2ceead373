#pragma once

// What an encode measured of its track's loudness (EncodeQuality::replayGain):
// the gain that brings it to the reference loudness, and its peak, 1.0 at
// full scale. measured is false when nothing was measured (ReplayGain off, a
// library without the measurement); peak 0 when only the gain was.
struct EncodeLoudness
{
    bool measured = false;
    double trackGainDb = 0.0;
    double trackPeak = 0.0;
};
