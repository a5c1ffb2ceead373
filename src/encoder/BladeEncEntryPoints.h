#pragma once

#include "bladeenc.h"

// The bound entry points of the encoder library: the five it must have, and
// our optional beInfoFrame (null for a library without it; the encode then
// leaves the info frame's placeholder). The library's beReplayGain is not
// bound: the worker measures the loudness for the ID3 tag itself (see
// LoudnessMeter), and the library's own gain goes into the LAME tag only.
// One table serves the whole process:
// every load that finds the library overwrites all slots with what the lookup
// gave, also when some entry point is missing.
struct BladeEntryPoints
{
    BeInitStreamFn beInitStream = nullptr;
    BeEncodeChunkFn beEncodeChunk = nullptr;
    BeDeinitStreamFn beDeinitStream = nullptr;
    BeCloseStreamFn beCloseStream = nullptr;
    BeVersionFn beVersion = nullptr;
    BeInfoFrameFn beInfoFrame = nullptr; // optional

    bool complete() const { return beInitStream && beEncodeChunk && beDeinitStream && beCloseStream && beVersion; }
};

// Written on the thread that makes a worker (the window's, or the command
// line's main thread), when that worker loads the library, and read by every
// worker that encodes: with several tracks at once, one per running track. A
// slot that holds its entry point is never written again, so a load beside
// running encodes only reads it (see LoadBladeDLL).
BladeEntryPoints &bladeEntryPoints();
