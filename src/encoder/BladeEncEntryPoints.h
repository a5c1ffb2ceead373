#pragma once

#include "bladeenc.h"

// The five bound entry points of the encoder library. One table serves the
// whole process: every load that finds the library overwrites all five slots
// with what the lookup gave, also when some entry point is missing.
struct TBladeEntryPoints
{
    BeInitStreamFn beInitStream = nullptr;
    BeEncodeChunkFn beEncodeChunk = nullptr;
    BeDeinitStreamFn beDeinitStream = nullptr;
    BeCloseStreamFn beCloseStream = nullptr;
    BeVersionFn beVersion = nullptr;

    bool complete() const { return beInitStream && beEncodeChunk && beDeinitStream && beCloseStream && beVersion; }
};

// Written only on the window's thread while a worker loads the library, read
// by the one worker that encodes.
TBladeEntryPoints &bladeEntryPoints();
