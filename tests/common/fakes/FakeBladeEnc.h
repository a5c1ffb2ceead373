/* The control interface of the fake encoder library the tests load in place of
 * BLADEENC.DLL. A test dlopens the same path as the workers (which gives it the
 * same handle) and finds these functions with dlsym (tests/common/FakeLibrary
 * does that). */
#ifndef MARLISK_FAKEBLADEENC_H
#define MARLISK_FAKEBLADEENC_H

#include "bladeenc.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FakeScript
{
    uint32_t initStatus;       /* beInitStream's status */
    uint32_t encodeStatus;     /* returned by beEncodeChunk call number encodeFailAt */
    uint32_t encodeFailAt;     /* 1-based, over all streams; 0: every call succeeds */
    uint32_t deinitStatus;     /* beDeinitStream's status */
    uint32_t samplesPerChunk;  /* what beInitStream hands out */
    uint32_t outputBufferSize; /* what beInitStream hands out */
    uint32_t bytesPerChunk;    /* MP3 bytes each beEncodeChunk claims (filled up to the buffer size) */
    uint32_t flushBytes;       /* MP3 bytes beDeinitStream claims (likewise) */
    uint32_t infoStatus;       /* beInfoFrame's status (built with FAKE_INFO_FRAME) */
    uint32_t infoBytes;        /* the info frame's size; its bytes are 0x5A */
    uint8_t fillByte;          /* the value of every MP3 byte a chunk or the flush writes */
    uint8_t mpegFrames;        /* non-zero: instead, silent MPEG-1 layer III frames of 417 bytes
                                * (128 kbit/s, 44.1 kHz) from the start of each chunk, so that
                                * with 417 bytes a chunk the output reads as an MP3 */
} FakeScript;

/* Sets the script, opens the gate and clears everything recorded. */
typedef void (*FakeConfigureFn)(const FakeScript *script);
/* The calls so far, comma-separated: "init", "encode", "deinit", "info", "close"; a
 * call that returned a non-zero status is marked with "!". */
typedef const char *(*FakeCallsFn)(void);
/* The configuration record of the last beInitStream, also of one that failed. */
typedef void (*FakeLastConfigFn)(BeStreamConfig *config);
/* Sample values received by beEncodeChunk over all streams, their count and a
 * 64-bit FNV-1a hash over them as little-endian bytes. */
typedef uint64_t (*FakeSampleCountFn)(void);
typedef uint64_t (*FakeSampleHashFn)(void);
/* Closed (1): every beEncodeChunk waits at the gate until it opens (0). */
typedef void (*FakeHoldFn)(int closed);
/* Encodes waiting at the closed gate now; streams opened since the last
 * configure; open now; most open at one time. */
typedef uint32_t (*FakeCountFn)(void);
/* Streams opened since the last configure, in the order opened (1-based):
 * their configuration record and how many sample values they were given. */
typedef void (*FakeStreamConfigFn)(uint32_t n, BeStreamConfig *config);
typedef uint64_t (*FakeStreamSamplesFn)(uint32_t n);

#ifdef __cplusplus
}
#endif

#endif
