/* A gated fake encoder library: the five entry points with scripted chunk and
 * output sizes, any number of streams open at once from any threads, and a gate
 * that holds every encode inside beEncodeChunk until the test opens it. It
 * records how many streams were open at once and what each one was given.
 * Built with GATED_NO_VERSION it lacks beVersion, so binding it fails. */
#include "GatedBladeEnc.h"

#include <pthread.h>
#include <string.h>

#define FAKE_API __attribute__((visibility("default")))
#define MAX_STREAMS 4096

typedef struct Stream
{
    int open;
    BeStreamConfig config;
    uint64_t samples;
} Stream;

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t gateChanged = PTHREAD_COND_INITIALIZER;
static GateScript script = {0, 4608, 16384, 417, 100};
static Stream streams[MAX_STREAMS + 1]; /* handle n is streams[n]; 0 is never used */
static uint32_t opened;                 /* streams opened since the last configure */
static uint32_t openNow;
static uint32_t openMost;
static uint32_t waiting;
static int closed;

/* Zero bytes: content of no known type, which the queue driver's input intake
   hands on as raw samples, so a track may read what another one wrote (bytes
   with none below 0x20 would pass for text and be refused). */
static void fill(uint8_t *output, uint32_t claimed, uint32_t bufferSize)
{
    memset(output, 0, claimed < bufferSize ? claimed : bufferSize);
}

FAKE_API void gateConfigure(const GateScript *newScript)
{
    pthread_mutex_lock(&lock);
    script = *newScript;
    memset(streams, 0, sizeof streams);
    opened = openNow = openMost = 0;
    closed = 0;
    pthread_cond_broadcast(&gateChanged);
    pthread_mutex_unlock(&lock);
}

FAKE_API void gateHold(int shut)
{
    pthread_mutex_lock(&lock);
    closed = shut;
    if (!closed)
        pthread_cond_broadcast(&gateChanged);
    pthread_mutex_unlock(&lock);
}

static uint32_t locked(const uint32_t *value)
{
    pthread_mutex_lock(&lock);
    const uint32_t result = *value;
    pthread_mutex_unlock(&lock);
    return result;
}

FAKE_API uint32_t gateWaiting(void)
{
    return locked(&waiting);
}

FAKE_API uint32_t gateOpened(void)
{
    return locked(&opened);
}

FAKE_API uint32_t gateOpenNow(void)
{
    return locked(&openNow);
}

FAKE_API uint32_t gateOpenMost(void)
{
    return locked(&openMost);
}

FAKE_API void gateStreamConfig(uint32_t n, BeStreamConfig *config)
{
    pthread_mutex_lock(&lock);
    if (n >= 1 && n <= opened)
        *config = streams[n].config;
    else
        memset(config, 0, sizeof *config);
    pthread_mutex_unlock(&lock);
}

FAKE_API uint64_t gateStreamSamples(uint32_t n)
{
    pthread_mutex_lock(&lock);
    const uint64_t samples = (n >= 1 && n <= opened) ? streams[n].samples : 0;
    pthread_mutex_unlock(&lock);
    return samples;
}

BEAPI BeStatus beInitStream(BeStreamConfig *config, uint32_t *samplesPerChunk, uint32_t *outputBufferSize,
                            BeStream *stream)
{
    pthread_mutex_lock(&lock);
    BeStatus status = script.initStatus;
    if (!status && opened == MAX_STREAMS)
        status = BE_STATUS_NO_MEMORY;
    if (!status) {
        const uint32_t n = ++opened;
        streams[n].open = 1;
        streams[n].config = *config;
        ++openNow;
        if (openNow > openMost)
            openMost = openNow;
        *samplesPerChunk = script.samplesPerChunk;
        *outputBufferSize = script.outputBufferSize;
        *stream = n;
    }
    pthread_mutex_unlock(&lock);
    return status;
}

BEAPI BeStatus beEncodeChunk(BeStream stream, uint32_t count, const int16_t *samples, uint8_t *output,
                             uint32_t *bytesWritten)
{
    (void)samples;
    pthread_mutex_lock(&lock);
    while (closed) {
        ++waiting;
        pthread_cond_wait(&gateChanged, &lock);
        --waiting;
    }
    BeStatus status = BE_STATUS_BAD_STREAM;
    if (stream >= 1 && stream <= opened && streams[stream].open) {
        streams[stream].samples += count;
        status = 0;
    }
    const uint32_t claimed = script.bytesPerChunk;
    const uint32_t bufferSize = script.outputBufferSize;
    pthread_mutex_unlock(&lock);
    if (status)
        return status;
    fill(output, claimed, bufferSize);
    *bytesWritten = claimed;
    return 0;
}

BEAPI BeStatus beDeinitStream(BeStream stream, uint8_t *output, uint32_t *bytesWritten)
{
    (void)stream;
    pthread_mutex_lock(&lock);
    const uint32_t claimed = script.flushBytes;
    const uint32_t bufferSize = script.outputBufferSize;
    pthread_mutex_unlock(&lock);
    fill(output, claimed, bufferSize);
    *bytesWritten = claimed;
    return 0;
}

BEAPI BeStatus beCloseStream(BeStream stream)
{
    pthread_mutex_lock(&lock);
    if (stream >= 1 && stream <= opened && streams[stream].open) {
        streams[stream].open = 0;
        --openNow;
    }
    pthread_mutex_unlock(&lock);
    return 0;
}

#ifndef GATED_NO_VERSION
BEAPI void beVersion(BeVersionRecord *version)
{
    memset(version, 0, sizeof *version);
    version->dllMajor = 9;
    version->dllMinor = 12;
    version->engineMajor = 7;
    version->engineMinor = 3;
}
#endif
