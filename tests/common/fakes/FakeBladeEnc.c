/* A fake encoder library for the tests: the five entry points with scripted
 * statuses, chunk sizes and output sizes, any number of streams open at once
 * from any threads, and a gate that holds every encode inside beEncodeChunk
 * until the test opens it. It records the calls, what each stream was given
 * and how many streams were open at once.
 * Built with FAKE_NO_VERSION it lacks beVersion (binding it fails); built with
 * FAKE_INFO_FRAME it has the optional beInfoFrame too. */
#include "FakeBladeEnc.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>

#define FAKE_API __attribute__((visibility("default")))
#define MAX_STREAMS 4096
#define FNV_OFFSET 14695981039346656037ull

typedef struct Stream
{
    int open;
    BeStreamConfig config;
    uint64_t samples;
} Stream;

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t gateChanged = PTHREAD_COND_INITIALIZER;
static FakeScript script = {0, 0, 0, 0, 4608, 16384, 417, 100, 0, 0, 0, 1};
static Stream streams[MAX_STREAMS + 1]; /* handle n is streams[n]; 0 is never used */
static uint32_t opened;                 /* streams opened since the last configure */
static uint32_t openNow;
static uint32_t openMost;
static uint32_t waiting;
static int closed;
static char calls[8192];
static BeStreamConfig lastConfig;
static uint64_t sampleCount;
static uint64_t sampleHash = FNV_OFFSET;
static uint32_t encodeCalls;

/* Called with the lock held. */
static void record(const char *call, uint32_t status)
{
    size_t used = strlen(calls);
    if (used + 16 >= sizeof calls)
        return;
    snprintf(calls + used, sizeof calls - used, "%s%s%s", used ? "," : "", call, status ? "!" : "");
}

static void fill(uint8_t *output, uint32_t claimed, uint32_t bufferSize, const FakeScript *now)
{
    const uint32_t size = claimed < bufferSize ? claimed : bufferSize;
    if (!now->mpegFrames) {
        memset(output, now->fillByte, size);
        return;
    }
    static const uint8_t header[4] = {0xff, 0xfb, 0x90, 0x00};
    memset(output, 0, size);
    for (uint32_t i = 0; i < size; ++i) {
        if (i % 417 < 4)
            output[i] = header[i % 417];
    }
}

FAKE_API void fakeConfigure(const FakeScript *newScript)
{
    pthread_mutex_lock(&lock);
    script = *newScript;
    memset(streams, 0, sizeof streams);
    opened = openNow = openMost = 0;
    closed = 0;
    calls[0] = 0;
    memset(&lastConfig, 0, sizeof lastConfig);
    sampleCount = 0;
    sampleHash = FNV_OFFSET;
    encodeCalls = 0;
    pthread_cond_broadcast(&gateChanged);
    pthread_mutex_unlock(&lock);
}

FAKE_API const char *fakeCalls(void)
{
    return calls;
}

FAKE_API void fakeLastConfig(BeStreamConfig *config)
{
    pthread_mutex_lock(&lock);
    *config = lastConfig;
    pthread_mutex_unlock(&lock);
}

static uint64_t locked64(const uint64_t *value)
{
    pthread_mutex_lock(&lock);
    const uint64_t result = *value;
    pthread_mutex_unlock(&lock);
    return result;
}

static uint32_t locked32(const uint32_t *value)
{
    pthread_mutex_lock(&lock);
    const uint32_t result = *value;
    pthread_mutex_unlock(&lock);
    return result;
}

FAKE_API uint64_t fakeSampleCount(void)
{
    return locked64(&sampleCount);
}

FAKE_API uint64_t fakeSampleHash(void)
{
    return locked64(&sampleHash);
}

FAKE_API void fakeHold(int shut)
{
    pthread_mutex_lock(&lock);
    closed = shut;
    if (!closed)
        pthread_cond_broadcast(&gateChanged);
    pthread_mutex_unlock(&lock);
}

FAKE_API uint32_t fakeWaiting(void)
{
    return locked32(&waiting);
}

FAKE_API uint32_t fakeOpened(void)
{
    return locked32(&opened);
}

FAKE_API uint32_t fakeOpenNow(void)
{
    return locked32(&openNow);
}

FAKE_API uint32_t fakeOpenMost(void)
{
    return locked32(&openMost);
}

FAKE_API void fakeStreamConfig(uint32_t n, BeStreamConfig *config)
{
    pthread_mutex_lock(&lock);
    if (n >= 1 && n <= opened)
        *config = streams[n].config;
    else
        memset(config, 0, sizeof *config);
    pthread_mutex_unlock(&lock);
}

FAKE_API uint64_t fakeStreamSamples(uint32_t n)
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
    lastConfig = *config;
    BeStatus status = script.initStatus;
    if (!status && opened == MAX_STREAMS)
        status = BE_STATUS_NO_MEMORY;
    record("init", status);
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
    pthread_mutex_lock(&lock);
    while (closed) {
        ++waiting;
        pthread_cond_wait(&gateChanged, &lock);
        --waiting;
    }
    ++encodeCalls;
    BeStatus status = BE_STATUS_BAD_STREAM;
    if (script.encodeFailAt && encodeCalls == script.encodeFailAt)
        status = script.encodeStatus;
    else if (stream >= 1 && stream <= opened && streams[stream].open)
        status = 0;
    record("encode", status);
    if (!status) {
        streams[stream].samples += count;
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t value = (uint16_t)samples[i];
            const uint8_t bytes[2] = {(uint8_t)(value & 0xff), (uint8_t)(value >> 8)};
            for (int b = 0; b < 2; ++b) {
                sampleHash ^= bytes[b];
                sampleHash *= 1099511628211ull;
            }
        }
        sampleCount += count;
    }
    const FakeScript now = script;
    pthread_mutex_unlock(&lock);
    if (status)
        return status;
    fill(output, now.bytesPerChunk, now.outputBufferSize, &now);
    *bytesWritten = now.bytesPerChunk;
    return 0;
}

BEAPI BeStatus beDeinitStream(BeStream stream, uint8_t *output, uint32_t *bytesWritten)
{
    (void)stream;
    pthread_mutex_lock(&lock);
    const FakeScript now = script;
    record("deinit", now.deinitStatus);
    pthread_mutex_unlock(&lock);
    if (now.deinitStatus)
        return now.deinitStatus;
    fill(output, now.flushBytes, now.outputBufferSize, &now);
    *bytesWritten = now.flushBytes;
    return 0;
}

BEAPI BeStatus beCloseStream(BeStream stream)
{
    pthread_mutex_lock(&lock);
    record("close", 0);
    if (stream >= 1 && stream <= opened && streams[stream].open) {
        streams[stream].open = 0;
        --openNow;
    }
    pthread_mutex_unlock(&lock);
    return 0;
}

#ifdef FAKE_INFO_FRAME
BEAPI BeStatus beInfoFrame(BeStream stream, uint8_t *output, uint32_t outputSize, uint32_t *bytesWritten)
{
    (void)stream;
    pthread_mutex_lock(&lock);
    const FakeScript now = script;
    record("info", now.infoStatus);
    pthread_mutex_unlock(&lock);
    if (now.infoStatus)
        return now.infoStatus;
    memset(output, 0x5A, now.infoBytes < outputSize ? now.infoBytes : outputSize);
    *bytesWritten = now.infoBytes;
    return 0;
}
#endif

#ifndef FAKE_NO_VERSION
BEAPI void beVersion(BeVersionRecord *version)
{
    memset(version, 0, sizeof *version);
    version->dllMajor = 9;
    version->dllMinor = 12;
    version->engineMajor = 7;
    version->engineMinor = 3;
}
#endif
