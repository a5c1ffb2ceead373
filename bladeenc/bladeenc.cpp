// BLADEENC.DLL: MP3 streams over libmp3lame behind five C entry points, plus
// the optional beInfoFrame that hands out the finished Xing/LAME info frame and
// beReplayGain that hands out the track's measured loudness.
//
// Each open stream lives in the library's own table under a 32-bit handle; the
// table is shared by all threads and guarded by one mutex, each stream by its own.

#include "bladeenc.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

constexpr uint8_t DllMajor = 1;
constexpr uint8_t DllMinor = 0;

// 40 MPEG-1 frames of mono or 20 of stereo (about half a second of 44.1 kHz
// stereo): large enough that the caller's per-chunk work is negligible, small
// enough for smooth progress.
constexpr uint32_t SamplesPerChunk = 40 * 1152;

// libmp3lame's documented worst case: 1.25 * samples per channel + 7200 bytes
// for one call, and at most 7200 bytes for the flush.
constexpr uint32_t outputBufferSize(uint32_t samplesPerChannel)
{
    return samplesPerChannel + samplesPerChannel / 4 + 7200;
}

// The quality `lame` itself uses when no -q/-h/-f is given (its library default,
// 3 in libmp3lame 3.100), so speed and output compare fairly with `lame -b <rate>`.
constexpr int LameQuality = 3;

// A library must not write to the host program's stderr.
void silentReport(const char *, va_list) {}

struct Stream
{
    std::mutex mutex;
    lame_global_flags *lame = nullptr;
    int channels = 2;
    uint32_t samplesPerChunk = SamplesPerChunk;
    uint32_t outputBufferSize = 0;
    bool flushed = false;
    bool replayGain = false;
    int peak = 0; // the largest input sample value, with replayGain

    ~Stream()
    {
        if (lame)
            lame_close(lame);
    }
};

class StreamTable
{
public:
    BeStream add(std::shared_ptr<Stream> stream)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Handles count up, so a closed handle is not handed out again until the
        // counter wraps; 0 is never a handle.
        do {
            ++m_last;
        } while (m_last == 0 || m_streams.count(m_last));
        m_streams.emplace(m_last, std::move(stream));
        return m_last;
    }

    std::shared_ptr<Stream> find(BeStream handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_streams.find(handle);
        return it == m_streams.end() ? nullptr : it->second;
    }

    std::shared_ptr<Stream> take(BeStream handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_streams.find(handle);
        if (it == m_streams.end())
            return nullptr;
        std::shared_ptr<Stream> stream = std::move(it->second);
        m_streams.erase(it);
        return stream;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<BeStream, std::shared_ptr<Stream>> m_streams;
    BeStream m_last = 0;
};

StreamTable &streamTable()
{
    static StreamTable table;
    return table;
}

// libmp3lame fills shared static tables while it sets a stream up, so set-ups
// take turns; encoding itself only touches the stream's own state.
std::mutex &setupMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The output rate for an input rate: the input's own when an MP3 can carry it,
// otherwise the rate the lame command picks for it. libmp3lame chooses that
// rate from the input's rate and its low-pass frequency (optimum_samplefreq,
// not exported); with the low-pass at the input's own Nyquist frequency, as
// the lame command has it at the usual bit rates, this is its choice: the MP3
// rate at or below the input's unless the input's band is narrow enough for a
// lower family, then the next MP3 rate above the input's (8363 and 11000 Hz
// give 11025, 22000 gives 22050, 40000 gives 32000, 88200 gives 48000).
int mp3SampleRate(int inputRate)
{
    static const int carried[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (int rate : carried) {
        if (rate == inputRate)
            return rate;
    }
    int suggested = 44100;
    for (auto it = std::rbegin(carried); it != std::rend(carried); ++it) {
        if (inputRate >= *it) {
            suggested = *it;
            break;
        }
    }
    // The rate a band this narrow is best carried at.
    static const struct
    {
        double lowpass;
        int rate;
    } narrowBands[] = {{15960, 44100}, {15250, 32000}, {11220, 24000}, {9970, 22050},
                       {7230, 16000},  {5420, 12000},  {4510, 11025},  {3970, 8000}};
    const double lowpass = inputRate / 2.0;
    for (const auto &band : narrowBands) {
        if (lowpass <= band.lowpass)
            suggested = band.rate;
    }
    if (inputRate < suggested) {
        // Never below the input's rate: the next MP3 rate above it.
        for (int rate : carried) {
            if (rate > inputRate)
                return rate;
        }
    }
    return suggested;
}

// What either configuration record asks for, once checked.
struct Settings
{
    uint32_t sampleRate = 0;
    uint8_t channelMode = BE_MODE_STEREO;
    uint8_t rateMode = BE_RATE_CBR;
    int bitRate = 0;
    int abrBitRate = 0;
    int minBitRate = 0;
    int maxBitRate = 0;
    float vbrQuality = 0;
    uint32_t flags = 0;
};

constexpr uint32_t KnownFlags =
    BE_FLAG_PRIVATE | BE_FLAG_CRC | BE_FLAG_COPYRIGHT | BE_FLAG_ORIGINAL | BE_FLAG_REPLAY_GAIN;

// The bit rates the lame command takes for --abr, -b and -B.
bool isLameBitRate(int kbps)
{
    return kbps >= 8 && kbps <= 320;
}

bool checkCommon(const Settings &settings)
{
    return settings.sampleRate >= BE_MIN_SAMPLE_RATE && settings.sampleRate <= BE_MAX_SAMPLE_RATE &&
           settings.channelMode <= BE_MODE_MONO;
}

// Reads the record behind config: a BeStreamConfig, or (by its kind) a
// BeQualityConfig of a version and size this library knows. The records are
// packed: fields are copied out, never read in place.
BeStatus readConfig(const BeStreamConfig *config, Settings *settings)
{
    uint32_t kind = 0;
    std::memcpy(&kind, config, sizeof kind);
    if (kind == BE_CONFIG_MP3) {
        BeStreamConfig cfg;
        std::memcpy(&cfg, config, sizeof cfg);
        settings->sampleRate = cfg.sampleRate;
        settings->channelMode = cfg.channelMode;
        settings->rateMode = BE_RATE_CBR;
        settings->bitRate = cfg.bitRate;
        settings->flags = (cfg.privateFlag ? BE_FLAG_PRIVATE : 0) | (cfg.crcFlag ? BE_FLAG_CRC : 0) |
                          (cfg.copyrightFlag ? BE_FLAG_COPYRIGHT : 0) | (cfg.originalFlag ? BE_FLAG_ORIGINAL : 0);
        return checkCommon(*settings) && settings->bitRate > 0 ? BE_STATUS_OK : BE_STATUS_BAD_CONFIG;
    }
    if (kind != BE_CONFIG_MP3_QUALITY)
        return BE_STATUS_BAD_CONFIG;

    // Kind, version and size come first in every version of the record.
    uint16_t head[2] = {};
    std::memcpy(head, reinterpret_cast<const uint8_t *>(config) + sizeof kind, sizeof head);
    if (head[0] != BE_QUALITY_CONFIG_VERSION || head[1] < BE_QUALITY_CONFIG_SIZE_V1)
        return BE_STATUS_BAD_CONFIG;
    BeQualityConfig cfg;
    std::memcpy(&cfg, config, sizeof cfg);
    settings->sampleRate = cfg.sampleRate;
    settings->channelMode = cfg.channelMode;
    settings->rateMode = cfg.rateMode;
    settings->bitRate = cfg.bitRate;
    settings->abrBitRate = cfg.abrBitRate;
    settings->minBitRate = cfg.minBitRate;
    settings->maxBitRate = cfg.maxBitRate;
    settings->vbrQuality = cfg.vbrQuality;
    settings->flags = cfg.flags;
    if (!checkCommon(*settings) || (settings->flags & ~KnownFlags) != 0)
        return BE_STATUS_BAD_CONFIG;
    switch (settings->rateMode) {
    case BE_RATE_CBR:
        return settings->bitRate > 0 ? BE_STATUS_OK : BE_STATUS_BAD_CONFIG;
    case BE_RATE_ABR:
        if (!isLameBitRate(settings->abrBitRate))
            return BE_STATUS_BAD_CONFIG;
        break;
    case BE_RATE_VBR:
        // libmp3lame would clamp a quality out of range; a caller asking for
        // -V 12 has made a mistake, so it is refused instead.
        if (!std::isfinite(settings->vbrQuality) || settings->vbrQuality < 0 || settings->vbrQuality > 9.999f)
            return BE_STATUS_BAD_CONFIG;
        break;
    default:
        return BE_STATUS_BAD_CONFIG;
    }
    if ((settings->minBitRate != 0 && !isLameBitRate(settings->minBitRate)) ||
        (settings->maxBitRate != 0 && !isLameBitRate(settings->maxBitRate)) ||
        (settings->minBitRate != 0 && settings->maxBitRate != 0 && settings->minBitRate > settings->maxBitRate))
        return BE_STATUS_BAD_CONFIG;
    return BE_STATUS_OK;
}

// The bit-rate mode, set up as the lame command's options do it (its parser
// in lame 3.100): -V Q selects the default VBR mode with quality Q, --abr N
// the ABR mode with mean N, -b the lowest bit rate (with the CBR rate it
// stands for) and -B the highest. For ABR and VBR the quality (-q) is left at
// libmp3lame's default, as the command leaves it.
bool configureRate(lame_global_flags *lame, const Settings &settings)
{
    if (settings.rateMode == BE_RATE_CBR) {
        return lame_set_VBR(lame, vbr_off) == 0 && lame_set_brate(lame, settings.bitRate) == 0 &&
               lame_set_quality(lame, LameQuality) == 0;
    }
    bool ok = true;
    if (settings.rateMode == BE_RATE_VBR) {
        ok = ok && lame_set_VBR(lame, vbr_default) == 0;
        ok = ok && lame_set_VBR_quality(lame, settings.vbrQuality) == 0;
    } else {
        ok = ok && lame_set_VBR(lame, vbr_abr) == 0;
        ok = ok && lame_set_VBR_mean_bitrate_kbps(lame, settings.abrBitRate) == 0;
    }
    if (settings.minBitRate != 0) {
        ok = ok && lame_set_brate(lame, settings.minBitRate) == 0;
        ok = ok && lame_set_VBR_min_bitrate_kbps(lame, settings.minBitRate) == 0;
    }
    if (settings.maxBitRate != 0)
        ok = ok && lame_set_VBR_max_bitrate_kbps(lame, settings.maxBitRate) == 0;
    return ok;
}

BeStatus configure(lame_global_flags *lame, const Settings &config)
{
    const int channels = config.channelMode == BE_MODE_MONO ? 1 : 2;
    MPEG_mode mode = MONO;
    switch (config.channelMode) {
    case BE_MODE_STEREO:
        mode = STEREO;
        break;
    case BE_MODE_JOINT_STEREO:
        mode = JOINT_STEREO;
        break;
    case BE_MODE_DUAL_CHANNEL:
        mode = DUAL_CHANNEL;
        break;
    default:
        mode = MONO;
        break;
    }

    lame_set_errorf(lame, silentReport);
    lame_set_debugf(lame, silentReport);
    lame_set_msgf(lame, silentReport);

    const int outputRate = mp3SampleRate(int(config.sampleRate));
    bool ok = lame_set_num_channels(lame, channels) == 0;
    // The MP3 keeps the input's rate when it can; libmp3lame would otherwise
    // lower it to suit the bit rate.
    ok = ok && lame_set_in_samplerate(lame, int(config.sampleRate)) == 0;
    ok = ok && lame_set_out_samplerate(lame, outputRate) == 0;
    ok = ok && lame_set_mode(lame, mode) == 0;
    ok = ok && configureRate(lame, config);
    ok = ok && lame_set_extension(lame, (config.flags & BE_FLAG_PRIVATE) ? 1 : 0) == 0;
    ok = ok && lame_set_error_protection(lame, (config.flags & BE_FLAG_CRC) ? 1 : 0) == 0;
    ok = ok && lame_set_copyright(lame, (config.flags & BE_FLAG_COPYRIGHT) ? 1 : 0) == 0;
    // libmp3lame marks frames original unless told otherwise.
    ok = ok && lame_set_original(lame, (config.flags & BE_FLAG_ORIGINAL) ? 1 : 0) == 0;
    // The first frame is a placeholder for the info frame; the library cannot
    // seek back in the caller's file, so beInfoFrame hands the finished frame
    // to the caller, who writes it over the placeholder.
    ok = ok && lame_set_bWriteVbrTag(lame, 1) == 0;
    // As the lame command's default (--replaygain-fast): the gain measured on
    // the input, written into the LAME tag. Not measured on the decoded frames
    // (--replaygain-accurate): libmp3lame's decoder rewrites tables all its
    // streams share whenever a stream is set up, which spoils the measurement
    // of streams decoding on other threads meanwhile.
    ok = ok && lame_set_findReplayGain(lame, (config.flags & BE_FLAG_REPLAY_GAIN) ? 1 : 0) == 0;
    if (!ok)
        return BE_STATUS_BAD_CONFIG;
    lame_set_write_id3tag_automatic(lame, 0);

    // libmp3lame moves a bit rate the output rate does not allow to the nearest
    // one it does, as the lame command does.
    if (lame_init_params(lame) < 0)
        return BE_STATUS_BAD_CONFIG;
    if (lame_get_out_samplerate(lame) != outputRate)
        return BE_STATUS_BAD_CONFIG;
    return BE_STATUS_OK;
}

} // namespace

extern "C" {

BEAPI BeStatus beInitStream(BeStreamConfig *config, uint32_t *samplesPerChunk, uint32_t *outputBufferSizeOut,
                            BeStream *stream)
{
    if (!config || !samplesPerChunk || !outputBufferSizeOut || !stream)
        return BE_STATUS_BAD_ARGUMENT;
    Settings cfg;
    const BeStatus readStatus = readConfig(config, &cfg);
    if (readStatus != BE_STATUS_OK)
        return readStatus;

    std::shared_ptr<Stream> s(new (std::nothrow) Stream);
    if (!s)
        return BE_STATUS_NO_MEMORY;
    s->channels = cfg.channelMode == BE_MODE_MONO ? 1 : 2;
    s->replayGain = (cfg.flags & BE_FLAG_REPLAY_GAIN) != 0;
    s->outputBufferSize = outputBufferSize(SamplesPerChunk / uint32_t(s->channels));
    {
        std::lock_guard<std::mutex> lock(setupMutex());
        s->lame = lame_init();
        if (!s->lame)
            return BE_STATUS_NO_MEMORY;
        const BeStatus status = configure(s->lame, cfg);
        if (status != BE_STATUS_OK)
            return status;
    }

    *samplesPerChunk = s->samplesPerChunk;
    *outputBufferSizeOut = s->outputBufferSize;
    try {
        *stream = streamTable().add(std::move(s));
    } catch (const std::bad_alloc &) {
        return BE_STATUS_NO_MEMORY;
    }
    return BE_STATUS_OK;
}

BEAPI BeStatus beEncodeChunk(BeStream stream, uint32_t sampleCount, const int16_t *samples, uint8_t *output,
                             uint32_t *bytesWritten)
{
    if (!samples || !output || !bytesWritten)
        return BE_STATUS_BAD_ARGUMENT;
    *bytesWritten = 0;
    std::shared_ptr<Stream> s = streamTable().find(stream);
    if (!s)
        return BE_STATUS_BAD_STREAM;
    std::lock_guard<std::mutex> lock(s->mutex);
    if (sampleCount > s->samplesPerChunk)
        return BE_STATUS_BAD_ARGUMENT;
    // A flushed stream takes no more samples; only closing remains.
    if (s->flushed)
        return BE_STATUS_BAD_STREAM;

    // An odd last value of a stereo chunk has no partner and is dropped.
    const int perChannel = int(sampleCount / uint32_t(s->channels));
    // The peak by hand: libmp3lame finds it only on decoded frames (see configure).
    if (s->replayGain) {
        for (uint32_t i = 0; i < uint32_t(perChannel * s->channels); ++i)
            s->peak = std::max(s->peak, std::abs(int(samples[i])));
    }
    // libmp3lame takes non-const pointers but only reads the samples.
    short *pcm = const_cast<short *>(reinterpret_cast<const short *>(samples));
    const int written = s->channels == 2
                            ? lame_encode_buffer_interleaved(s->lame, pcm, perChannel, output, int(s->outputBufferSize))
                            : lame_encode_buffer(s->lame, pcm, pcm, perChannel, output, int(s->outputBufferSize));
    if (written < 0)
        return BE_STATUS_ENCODER;
    *bytesWritten = uint32_t(written);
    return BE_STATUS_OK;
}

BEAPI BeStatus beDeinitStream(BeStream stream, uint8_t *output, uint32_t *bytesWritten)
{
    if (!output || !bytesWritten)
        return BE_STATUS_BAD_ARGUMENT;
    *bytesWritten = 0;
    std::shared_ptr<Stream> s = streamTable().find(stream);
    if (!s)
        return BE_STATUS_BAD_STREAM;
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->flushed)
        return BE_STATUS_BAD_STREAM;
    s->flushed = true;
    const int written = lame_encode_flush(s->lame, output, int(s->outputBufferSize));
    if (written < 0)
        return BE_STATUS_ENCODER;
    *bytesWritten = uint32_t(written);
    return BE_STATUS_OK;
}

BEAPI BeStatus beCloseStream(BeStream stream)
{
    std::shared_ptr<Stream> s = streamTable().take(stream);
    if (!s)
        return BE_STATUS_BAD_STREAM;
    // A call still running on another thread keeps the stream alive until it ends.
    return BE_STATUS_OK;
}

namespace {

// The stream of a handle once it is flushed, and its lock; the lock is
// declared second, so it is released before the stream can go.
struct FlushedStream
{
    std::shared_ptr<Stream> stream; // nullptr: an unknown handle, or not flushed yet
    std::unique_lock<std::mutex> lock;
};

FlushedStream flushedStream(BeStream handle)
{
    FlushedStream found{streamTable().find(handle), {}};
    if (!found.stream)
        return found;
    found.lock = std::unique_lock<std::mutex>(found.stream->mutex);
    if (!found.stream->flushed) {
        found.lock.unlock();
        found.stream.reset();
    }
    return found;
}

} // namespace

BEAPI BeStatus beInfoFrame(BeStream stream, uint8_t *output, uint32_t outputSize, uint32_t *bytesWritten)
{
    if (!output || !bytesWritten)
        return BE_STATUS_BAD_ARGUMENT;
    *bytesWritten = 0;
    // Frame count and padding are known only once the stream is flushed.
    const FlushedStream flushed = flushedStream(stream);
    Stream *const s = flushed.stream.get();
    if (!s)
        return BE_STATUS_BAD_STREAM;
    // Returns the frame's size; when that is more than outputSize nothing was
    // written. 0: the stream has no info frame (at the lowest bit rates a frame
    // is too small to hold one, and libmp3lame writes no placeholder either).
    const size_t size = lame_get_lametag_frame(s->lame, output, outputSize);
    if (size > outputSize)
        return BE_STATUS_BAD_ARGUMENT;
    *bytesWritten = uint32_t(size);
    return BE_STATUS_OK;
}

BEAPI BeStatus beReplayGain(BeStream stream, BeReplayGain *gain)
{
    if (!gain)
        return BE_STATUS_BAD_ARGUMENT;
    uint32_t size = 0;
    std::memcpy(&size, gain, sizeof size);
    if (size < sizeof(BeReplayGain))
        return BE_STATUS_BAD_ARGUMENT;
    // libmp3lame finishes the analysis in its flush.
    const FlushedStream flushed = flushedStream(stream);
    Stream *const s = flushed.stream.get();
    if (!s)
        return BE_STATUS_BAD_STREAM;
    BeReplayGain result = {};
    result.size = sizeof result;
    if (s->replayGain) {
        result.valid = 1;
        result.trackGain = float(lame_get_RadioGain(s->lame)) / 10.0f;
        // Full scale is 32768 (the most negative 16-bit value).
        result.trackPeak = float(s->peak) / 32768.0f;
    }
    std::memcpy(gain, &result, sizeof result);
    return BE_STATUS_OK;
}

BEAPI void beVersion(BeVersionRecord *version)
{
    if (!version)
        return;
    lame_version_t lame;
    get_lame_version_numerical(&lame);
    BeVersionRecord record;
    std::memset(&record, 0, sizeof record);
    record.dllMajor = DllMajor;
    record.dllMinor = DllMinor;
    record.engineMajor = uint8_t(lame.major);
    record.engineMinor = uint8_t(lame.minor);
    std::memcpy(version, &record, sizeof record);
}

} // extern "C"
