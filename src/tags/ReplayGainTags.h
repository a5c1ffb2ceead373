#pragma once

#include <QString>

// A track's ReplayGain as an MP3's ID3v2 tag carries it, in the TXXX frames
// players read: REPLAYGAIN_TRACK_GAIN ("-3.21 dB") and REPLAYGAIN_TRACK_PEAK
// ("0.987654", 1.0 at full scale). present false: no such frames.
struct ReplayGainTags
{
    bool present = false;
    double trackGainDb = 0.0;
    double trackPeak = 0.0; // 0: not known, and no peak frame is written

    QString gainText() const { return QString::number(trackGainDb, 'f', 2) + QStringLiteral(" dB"); }
    QString peakText() const { return QString::number(trackPeak, 'f', 6); }
};
