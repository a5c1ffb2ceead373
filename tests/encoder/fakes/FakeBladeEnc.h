/* The control interface of the fake encoder libraries the encoder tests load
 * in place of BLADEENC.DLL. A test dlopens the same path as the worker (which
 * gives it the same handle) and finds these functions with dlsym. */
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
    uint32_t encodeFailAt;     /* 1-based; 0: every call succeeds */
    uint32_t deinitStatus;     /* beDeinitStream's status */
    uint32_t samplesPerChunk;  /* what beInitStream hands out */
    uint32_t outputBufferSize; /* what beInitStream hands out */
    uint32_t bytesPerChunk;    /* MP3 bytes each beEncodeChunk claims (filled up to the buffer size) */
    uint32_t flushBytes;       /* MP3 bytes beDeinitStream claims (likewise) */
    uint32_t infoStatus;       /* beInfoFrame's status (built with FAKE_INFO_FRAME) */
    uint32_t infoBytes;        /* the info frame's size; its bytes are 0x5A */
} FakeScript;

/* Sets the script and clears everything recorded. */
typedef void (*FakeConfigureFn)(const FakeScript *script);
/* The calls so far, comma-separated: "init", "encode", "deinit", "info", "close"; a
 * call that returned a non-zero status is marked with "!". */
typedef const char *(*FakeCallsFn)(void);
/* The configuration record of the last beInitStream. */
typedef void (*FakeLastConfigFn)(BeStreamConfig *config);
/* Sample values received by beEncodeChunk, their count and a 64-bit FNV-1a
 * hash over them as little-endian bytes. */
typedef uint64_t (*FakeSampleCountFn)(void);
typedef uint64_t (*FakeSampleHashFn)(void);

#ifdef __cplusplus
}
#endif

#endif
