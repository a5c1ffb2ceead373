/* The encoder library's interface: five C entry points over one stream table,
 * plus optional entry points of our own (beInfoFrame, beReplayGain) that
 * callers bind only when the library has them.
 *
 * The library is built as BLADEENC.DLL (on Linux an ELF shared object with that
 * file name) and loaded at run time by name. All records are packed and
 * little-endian so that their layout is the same whatever compiler built the
 * caller. */
#ifndef MARLISK_BLADEENC_H
#define MARLISK_BLADEENC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define BEAPI __declspec(dllexport)
#else
#define BEAPI __attribute__((visibility("default")))
#endif

typedef uint32_t BeStatus;
typedef uint32_t BeStream;

/* Status codes: 0 is success, every other value is a distinct failure. */
enum
{
    BE_STATUS_OK = 0,
    BE_STATUS_BAD_CONFIG = 1,   /* the configuration record was refused */
    BE_STATUS_BAD_STREAM = 2,   /* no open stream has that handle */
    BE_STATUS_ENCODER = 3,      /* a libmp3lame call failed */
    BE_STATUS_NO_MEMORY = 4,    /* a stream or its buffers could not be allocated */
    BE_STATUS_BAD_ARGUMENT = 5, /* a null pointer or a sample count over the chunk size */
};

/* Input sample rates a stream takes. Rates an MP3 cannot carry are resampled
 * to the nearest MP3 rate (see beInitStream). */
enum
{
    BE_MIN_SAMPLE_RATE = 1000,
    BE_MAX_SAMPLE_RATE = 1000000,
};

/* Channel modes of the configuration record. */
enum
{
    BE_MODE_STEREO = 0,
    BE_MODE_JOINT_STEREO = 1,
    BE_MODE_DUAL_CHANNEL = 2,
    BE_MODE_MONO = 3, /* the samples then hold one channel */
};

/* Format ids: the first field (kind) of every configuration record says which
 * record it is. */
enum
{
    BE_CONFIG_MP3 = 0,             /* BeStreamConfig: constant bit rate */
    BE_CONFIG_MP3_QUALITY = 0x100, /* BeQualityConfig: CBR, ABR or VBR, ReplayGain */
};

/* Bit-rate modes of BeQualityConfig. */
enum
{
    BE_RATE_CBR = 0, /* constant: bitRate, as BeStreamConfig */
    BE_RATE_ABR = 1, /* average: abrBitRate, as `lame --abr N` */
    BE_RATE_VBR = 2, /* variable: vbrQuality, as `lame -V Q` */
};

/* Flags of BeQualityConfig; a bit the library does not know is refused. */
enum
{
    BE_FLAG_PRIVATE = 0x01,     /* set the frames' private bit */
    BE_FLAG_CRC = 0x02,         /* protect the frames with a CRC */
    BE_FLAG_COPYRIGHT = 0x04,   /* set the frames' copyright bit */
    BE_FLAG_ORIGINAL = 0x08,    /* set the frames' original bit */
    BE_FLAG_REPLAY_GAIN = 0x10, /* measure the track's ReplayGain and peak (see beReplayGain) */
};

enum
{
    BE_QUALITY_CONFIG_VERSION = 1,
    BE_QUALITY_CONFIG_SIZE_V1 = 30, /* bytes of a version 1 record */
};

#pragma pack(push, 1)
/* Stream configuration: 27 bytes, no gaps. */
typedef struct BeStreamConfig
{
    uint32_t kind;          /* BE_CONFIG_MP3 */
    uint32_t sampleRate;    /* input sample rate in Hz */
    uint8_t channelMode;    /* BE_MODE_* */
    uint16_t bitRate;       /* kbit/s */
    uint32_t privateFlag;   /* non-zero: set the frames' private bit */
    uint32_t crcFlag;       /* non-zero: protect the frames with a CRC */
    uint32_t copyrightFlag; /* non-zero: set the frames' copyright bit */
    uint32_t originalFlag;  /* non-zero: set the frames' original bit */
} BeStreamConfig;

/* Stream configuration with a choice of bit-rate mode: 30 bytes, no gaps.
 * It is passed to beInitStream in place of a BeStreamConfig (cast the
 * pointer); the library reads kind first, then version and size, and only
 * then the rest. A library that does not know it refuses it with
 * BE_STATUS_BAD_CONFIG, as it refuses an unknown kind, a version it does not
 * know, a size below its version's, a flag bit it does not know and any field
 * out of its range.
 *
 * The audio frames are those of the lame command with the same settings:
 * BE_RATE_VBR sets libmp3lame up as `lame -V vbrQuality`, BE_RATE_ABR as
 * `lame --abr abrBitRate`, BE_RATE_CBR as BeStreamConfig does. As with
 * BeStreamConfig the MP3 keeps an input rate MP3 can carry (where the lame
 * command would lower it at -V 7 and above: compare with its --resample). The
 * lame command itself encodes stereo input as joint stereo in every mode; the
 * channel mode here is the caller's choice. */
typedef struct BeQualityConfig
{
    uint32_t kind;       /* BE_CONFIG_MP3_QUALITY */
    uint16_t version;    /* BE_QUALITY_CONFIG_VERSION */
    uint16_t size;       /* bytes the caller filled, at least BE_QUALITY_CONFIG_SIZE_V1 */
    uint32_t sampleRate; /* input sample rate in Hz */
    uint8_t channelMode; /* BE_MODE_* */
    uint8_t rateMode;    /* BE_RATE_* */
    uint16_t bitRate;    /* BE_RATE_CBR: kbit/s, moved as BeStreamConfig's is */
    uint16_t abrBitRate; /* BE_RATE_ABR: the average in kbit/s, 8 to 320 */
    uint16_t minBitRate; /* ABR, VBR: the lowest bit rate in kbit/s (`lame -b`), 8 to 320; 0: libmp3lame's */
    uint16_t maxBitRate; /* ABR, VBR: the highest (`lame -B`), 8 to 320 and not below the lowest; 0: libmp3lame's */
    float vbrQuality;    /* BE_RATE_VBR: IEEE-754 single, 0 (best) to 9.999, fractions allowed (4.5) */
    uint32_t flags;      /* BE_FLAG_* */
} BeQualityConfig;

/* A stream's ReplayGain (see beReplayGain): 16 bytes, no gaps. */
typedef struct BeReplayGain
{
    uint32_t size;   /* in: the bytes the caller has room for, at least 16 */
    uint32_t valid;  /* out: non-zero when the stream measured its gain */
    float trackGain; /* out: dB to add so the track plays at the reference loudness (-3.2) */
    float trackPeak; /* out: the largest input sample value, 1.0 at full scale (0: not measured) */
} BeReplayGain;

/* Version record: 268 bytes; only the first four carry anything. */
typedef struct BeVersionRecord
{
    uint8_t dllMajor;
    uint8_t dllMinor;
    uint8_t engineMajor; /* libmp3lame's major version */
    uint8_t engineMinor; /* libmp3lame's minor version */
    uint8_t reserved[264];
} BeVersionRecord;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(BeStreamConfig) == 27, "the configuration record is 27 bytes");
static_assert(sizeof(BeQualityConfig) == BE_QUALITY_CONFIG_SIZE_V1, "the quality record is 30 bytes");
static_assert(sizeof(BeReplayGain) == 16, "the ReplayGain record is 16 bytes");
static_assert(sizeof(BeVersionRecord) == 268, "the version record is 268 bytes");
#endif

/* Opens a stream. Writes how many 16-bit sample values one chunk may hold, the
 * output buffer size that holds whatever one beEncodeChunk or beDeinitStream
 * writes, and the new stream's handle.
 *
 * As the lame command does, a sample rate an MP3 cannot carry is resampled to
 * the nearest MP3 rate of its family (multiples of 11025 Hz to 11.025, 22.05
 * or 44.1 kHz, so 88.2 kHz becomes 44.1 kHz; the others to 8, 12, 16, 24, 32
 * or 48 kHz, so 96 kHz becomes 48 kHz), and a bit rate the output rate does
 * not allow is moved to the nearest one it does (8 kHz at 128 kbit/s gives
 * 64). Rates MP3 carries are never changed. */
BEAPI BeStatus beInitStream(BeStreamConfig *config, uint32_t *samplesPerChunk, uint32_t *outputBufferSize,
                            BeStream *stream);
/* Encodes sampleCount 16-bit values (interleaved left/right for two channels),
 * at most samplesPerChunk of them; writes MP3 bytes and their number. */
BEAPI BeStatus beEncodeChunk(BeStream stream, uint32_t sampleCount, const int16_t *samples, uint8_t *output,
                             uint32_t *bytesWritten);
/* Flushes the stream's last MP3 bytes. */
BEAPI BeStatus beDeinitStream(BeStream stream, uint8_t *output, uint32_t *bytesWritten);
/* Releases the stream and its handle. */
BEAPI BeStatus beCloseStream(BeStream stream);
/* Fills the version record. */
BEAPI void beVersion(BeVersionRecord *version);

/* Optional: a caller binds it only when the library exports it, and a library
 * with the five above alone still works.
 *
 * A stream's first frame is a placeholder for its Xing/LAME info frame (frame
 * count, encoder delay and padding, so that decoders trim the delay and padding
 * and play the exact length). After beDeinitStream, and before beCloseStream,
 * this writes the finished info frame into output (outputSize bytes there) and
 * its size into bytesWritten; the caller writes it over the first bytes of the
 * stream, the placeholder of the same size. A caller that does not leaves the
 * placeholder, which decoders play as one frame of silence. 0 bytes: the stream
 * has no info frame and no placeholder (at the lowest bit rates a frame is too
 * small to hold one). */
BEAPI BeStatus beInfoFrame(BeStream stream, uint8_t *output, uint32_t outputSize, uint32_t *bytesWritten);

/* Optional, as beInfoFrame (a library that has it has beInfoFrame too).
 *
 * For a stream opened with BE_FLAG_REPLAY_GAIN: after beDeinitStream, and
 * before beCloseStream, fills gain with the track's ReplayGain, measured on
 * the input as the lame command measures it by default (libmp3lame gives it
 * in tenths of a dB, and writes the same gain into the stream's LAME tag),
 * and the input's peak. A stream without the flag, or too short to measure,
 * gives valid 0. BE_STATUS_BAD_STREAM before the flush. */
BEAPI BeStatus beReplayGain(BeStream stream, BeReplayGain *gain);

/* Entry-point types, for callers that bind the library at run time. */
typedef BeStatus (*BeInitStreamFn)(BeStreamConfig *, uint32_t *, uint32_t *, BeStream *);
typedef BeStatus (*BeEncodeChunkFn)(BeStream, uint32_t, const int16_t *, uint8_t *, uint32_t *);
typedef BeStatus (*BeDeinitStreamFn)(BeStream, uint8_t *, uint32_t *);
typedef BeStatus (*BeCloseStreamFn)(BeStream);
typedef void (*BeVersionFn)(BeVersionRecord *);
typedef BeStatus (*BeInfoFrameFn)(BeStream, uint8_t *, uint32_t, uint32_t *);
typedef BeStatus (*BeReplayGainFn)(BeStream, BeReplayGain *);

#ifdef __cplusplus
}
#endif

#endif
