#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// How an encode spends its bits: a constant bit rate (the track's own, as
// EncodeSettings::BitRate gives it), an average (ABR) or a quality (VBR, as
// the lame command's -V); how it codes two channels; and whether the track's
// loudness is measured on the way (ReplayGain 2.0, for the track alone or for
// its album as well). The default is constant bit rate in joint stereo, as the
// lame command encodes by default, without ReplayGain.
struct EncodeQuality
{
    enum Mode : quint8
    {
        Cbr = 0,
        Abr = 1,
        Vbr = 2,
    };

    // Two channels as two (Stereo, `lame -m s`) or, where it saves bits, as
    // their sum and difference (JointStereo, `lame -m j`, the lame command's
    // default). A mono input or Mono Output gives a mono MP3 either way.
    enum class StereoMode : quint8
    {
        Stereo = 0,
        JointStereo = 1,
    };

    static constexpr double MinVbrQuality = 0.0;
    static constexpr double MaxVbrQuality = 9.999; // the highest the encoder takes (-V 9.999)
    // The bit rates an encode takes, constant or average, in kbit/s.
    static constexpr quint16 MinBitRate = 8;
    static constexpr quint16 MaxBitRate = 320;
    static constexpr quint16 DefaultBitRate = 128; // a new track's constant bit rate

    Mode mode = Cbr;
    double vbrQuality = 2.0;  // VBR: 0 (best) to 9.999, fractions allowed
    quint16 abrBitRate = 192; // ABR: the average in kbit/s
    quint16 minBitRate = 0;   // ABR, VBR: lowest bit rate in kbit/s; 0: the encoder's
    quint16 maxBitRate = 0;   // ABR, VBR: highest bit rate in kbit/s; 0: the encoder's
    StereoMode stereoMode = StereoMode::JointStereo;
    bool replayGain = false; // measure gain and peak, and tag the MP3 with them
    // Tag each MP3 with its album's gain and peak as well (its track's too):
    // the album is the tracks of one input folder that share an album tag (or
    // have none), as far as the run encodes them.
    bool albumGain = false;

    // True when the encode measures the track's loudness.
    bool measuresGain() const { return replayGain || albumGain; }
    // True when the encode needs more than the constant-bit-rate record
    // (which carries the channel mode too).
    bool needsQualityRecord() const { return mode != Cbr || measuresGain(); }
    bool isValid() const
    {
        return vbrQuality >= MinVbrQuality && vbrQuality <= MaxVbrQuality && abrBitRate >= MinBitRate &&
               abrBitRate <= MaxBitRate && mode <= Vbr && stereoMode <= StereoMode::JointStereo;
    }
    // "VBR -V 2", "VBR -V 4.5", "ABR 192 kbit/s", "CBR 128 kbit/s" (the CBR
    // rate is the track's, given here), each with ", Stereo" when two
    // channels are coded apart (joint stereo, the usual, goes unsaid), then
    // ", ReplayGain" and ", Album Gain" when on.
    QString describe(quint16 cbrBitRate) const
    {
        QString text;
        switch (mode) {
        case Vbr:
            text = QStringLiteral("VBR -V %1").arg(vbrQuality, 0, 'g', 4);
            break;
        case Abr:
            text = QStringLiteral("ABR %1 kbit/s").arg(abrBitRate);
            break;
        default:
            text = QStringLiteral("CBR %1 kbit/s").arg(cbrBitRate);
            break;
        }
        if (stereoMode == StereoMode::Stereo)
            text += QStringLiteral(", Stereo");
        if (replayGain)
            text += QStringLiteral(", ReplayGain");
        if (albumGain)
            text += QStringLiteral(", Album Gain");
        return text;
    }

    // The bit rate in kbit/s an MP3 of this quality averages: the track's
    // (given here) for CBR, the average for ABR, and for VBR the typical rate
    // of its -V level for 44.1 kHz stereo music (the encoder's published
    // figures: -V 0 about 245, -V 2 about 190, -V 9 about 65), between the
    // lowest and highest rates when they are set. Only a guess for VBR, whose
    // rate follows the music.
    double expectedBitRate(quint16 cbrBitRate) const
    {
        switch (mode) {
        case Vbr: {
            static constexpr double typical[] = {245, 225, 190, 175, 165, 130, 115, 100, 85, 65};
            constexpr int last = int(sizeof typical / sizeof typical[0]) - 1;
            const double level = vbrQuality < 0 ? 0.0 : vbrQuality > last ? double(last) : vbrQuality;
            const int below = int(level);
            const int above = below < last ? below + 1 : last;
            double rate = typical[below] + (typical[above] - typical[below]) * (level - below);
            if (minBitRate > 0 && rate < minBitRate)
                rate = minBitRate;
            if (maxBitRate > 0 && rate > maxBitRate)
                rate = maxBitRate;
            return rate;
        }
        case Abr:
            return abrBitRate;
        default:
            return cbrBitRate;
        }
    }
    // True when expectedBitRate is a guess rather than the rate asked for.
    bool expectedBitRateIsGuess() const { return mode == Vbr; }

    friend bool operator==(const EncodeQuality &a, const EncodeQuality &b)
    {
        return a.mode == b.mode && a.vbrQuality == b.vbrQuality && a.abrBitRate == b.abrBitRate &&
               a.minBitRate == b.minBitRate && a.maxBitRate == b.maxBitRate && a.stereoMode == b.stereoMode &&
               a.replayGain == b.replayGain && a.albumGain == b.albumGain;
    }
    friend bool operator!=(const EncodeQuality &a, const EncodeQuality &b) { return !(a == b); }
};

Q_DECLARE_METATYPE(EncodeQuality)
