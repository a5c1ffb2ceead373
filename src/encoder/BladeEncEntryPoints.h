#pragma once

#include "bladeenc.h"

// The bound entry points of the encoder library: the five it must have, and
// our optional beInfoFrame (null for a library without it; the encode then
// leaves the info frame's placeholder). One table serves the whole process:
// every load that finds the library overwrites all slots with what the lookup
// gave, also when some entry point is missing.
struct TBladeEntryPoints
{
    BeInitStreamFn beInitStream = nullptr;
    BeEncodeChunkFn beEncodeChunk = nullptr;
    BeDeinitStreamFn beDeinitStream = nullptr;
    BeCloseStreamFn beCloseStream = nullptr;
    BeVersionFn beVersion = nullptr;
    BeInfoFrameFn beInfoFrame = nullptr; // optional

    bool complete() const { return beInitStream && beEncodeChunk && beDeinitStream && beCloseStream && beVersion; }
};

// Written only on the window's thread while a worker loads the library, read
// by the one worker that encodes.
TBladeEntryPoints &bladeEntryPoints();
