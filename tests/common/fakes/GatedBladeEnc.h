/* The control interface of the gated fake encoder library: a stand-in for
 * BLADEENC.DLL that several workers can use at once, with a gate a test can
 * close to hold every encode inside its next chunk. A test dlopens the same
 * path as the workers (which gives it the same handle) and finds these
 * functions with dlsym. */
#ifndef MARLISK_GATEDBLADEENC_H
#define MARLISK_GATEDBLADEENC_H

#include "bladeenc.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GateScript
{
    uint32_t initStatus;       /* beInitStream's status */
    uint32_t samplesPerChunk;  /* what beInitStream hands out */
    uint32_t outputBufferSize; /* what beInitStream hands out */
    uint32_t bytesPerChunk;    /* MP3 bytes each beEncodeChunk claims (at most the buffer size) */
    uint32_t flushBytes;       /* MP3 bytes beDeinitStream claims (likewise) */
} GateScript;

/* Sets the script, opens the gate and clears everything recorded. */
typedef void (*GateConfigureFn)(const GateScript *script);
/* Closed (1): every beEncodeChunk waits at the gate until it opens (0). */
typedef void (*GateHoldFn)(int closed);
/* How many beEncodeChunk calls wait at the gate now. */
typedef uint32_t (*GateCountFn)(void);
/* Streams opened since the last configure, in the order opened (1-based):
 * their configuration record and the sample values they were given. */
typedef void (*GateStreamConfigFn)(uint32_t n, BeStreamConfig *config);
typedef uint64_t (*GateStreamSamplesFn)(uint32_t n);

#ifdef __cplusplus
}
#endif

#endif
