/* A fake encoder library for the encoder tests: the five entry points with
 * scripted statuses, chunk sizes and output sizes, recording what it was given.
 * Built with FAKE_NO_VERSION it lacks beVersion; built with FAKE_INFO_FRAME it
 * has the optional beInfoFrame too. The tests configure it before
 * an encode and read it after, so plain globals do. */
#include "FakeBladeEnc.h"

#include <stdio.h>
#include <string.h>

#define FAKE_API __attribute__((visibility("default")))

static FakeScript script = {0, 0, 0, 0, 4608, 16384, 417, 100, 0, 0};
static char calls[8192];
static BeStreamConfig lastConfig;
static uint64_t sampleCount;
static uint64_t sampleHash = 14695981039346656037ull;
static uint32_t encodeCalls;

static void record(const char *call, uint32_t status)
{
    size_t used = strlen(calls);
    if (used + 16 >= sizeof calls)
        return;
    snprintf(calls + used, sizeof calls - used, "%s%s%s", used ? "," : "", call, status ? "!" : "");
}

static void fill(uint8_t *output, uint32_t claimed)
{
    uint32_t n = claimed < script.outputBufferSize ? claimed : script.outputBufferSize;
    memset(output, 0xA5, n);
}

FAKE_API void fakeConfigure(const FakeScript *newScript)
{
    script = *newScript;
    calls[0] = 0;
    memset(&lastConfig, 0, sizeof lastConfig);
    sampleCount = 0;
    sampleHash = 14695981039346656037ull;
    encodeCalls = 0;
}

FAKE_API const char *fakeCalls(void)
{
    return calls;
}

FAKE_API void fakeLastConfig(BeStreamConfig *config)
{
    *config = lastConfig;
}

FAKE_API uint64_t fakeSampleCount(void)
{
    return sampleCount;
}

FAKE_API uint64_t fakeSampleHash(void)
{
    return sampleHash;
}

BEAPI BeStatus beInitStream(BeStreamConfig *config, uint32_t *samplesPerChunk, uint32_t *outputBufferSize,
                            BeStream *stream)
{
    lastConfig = *config;
    record("init", script.initStatus);
    if (script.initStatus)
        return script.initStatus;
    *samplesPerChunk = script.samplesPerChunk;
    *outputBufferSize = script.outputBufferSize;
    *stream = 1;
    return 0;
}

BEAPI BeStatus beEncodeChunk(BeStream stream, uint32_t count, const int16_t *samples, uint8_t *output,
                             uint32_t *bytesWritten)
{
    (void)stream;
    ++encodeCalls;
    if (script.encodeFailAt && encodeCalls == script.encodeFailAt) {
        record("encode", script.encodeStatus);
        return script.encodeStatus;
    }
    record("encode", 0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t value = (uint16_t)samples[i];
        const uint8_t bytes[2] = {(uint8_t)(value & 0xff), (uint8_t)(value >> 8)};
        for (int b = 0; b < 2; ++b) {
            sampleHash ^= bytes[b];
            sampleHash *= 1099511628211ull;
        }
    }
    sampleCount += count;
    fill(output, script.bytesPerChunk);
    *bytesWritten = script.bytesPerChunk;
    return 0;
}

BEAPI BeStatus beDeinitStream(BeStream stream, uint8_t *output, uint32_t *bytesWritten)
{
    (void)stream;
    record("deinit", script.deinitStatus);
    if (script.deinitStatus)
        return script.deinitStatus;
    fill(output, script.flushBytes);
    *bytesWritten = script.flushBytes;
    return 0;
}

BEAPI BeStatus beCloseStream(BeStream stream)
{
    (void)stream;
    record("close", 0);
    return 0;
}

#ifdef FAKE_INFO_FRAME
BEAPI BeStatus beInfoFrame(BeStream stream, uint8_t *output, uint32_t outputSize, uint32_t *bytesWritten)
{
    (void)stream;
    record("info", script.infoStatus);
    if (script.infoStatus)
        return script.infoStatus;
    memset(output, 0x5A, script.infoBytes < outputSize ? script.infoBytes : outputSize);
    *bytesWritten = script.infoBytes;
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
