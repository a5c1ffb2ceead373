#pragma once

#include <QString>

// A track's ReplayGain as an MP3's ID3v2 tag carries it, in the TXXX frames
// players read: REPLAYGAIN_TRACK_GAIN ("-3.21 dB") and REPLAYGAIN_TRACK_PEAK
// ("0.987654", 1.0 at full scale), written as loudgain and rsgain write them.
// present false: no such frames. Its album's gain and peak go into
// REPLAYGAIN_ALBUM_GAIN and REPLAYGAIN_ALBUM_PEAK once the album is complete
// (see writeAlbumGain).
struct ReplayGainTags
{
    bool present = false;
    double trackGainDb = 0.0;
    double trackPeak = 0.0; // 0: not known, and no peak frame is written

    QString gainText() const { return gainText(trackGainDb); }
    QString peakText() const { return peakText(trackPeak); }

    static QString gainText(double db) { return QString::number(db, 'f', 2) + QStringLiteral(" dB"); }
    static QString peakText(double peak) { return QString::number(peak, 'f', 6); }
};
