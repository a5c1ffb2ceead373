#pragma once

#include "encoder/BladeEncEvents.h"
#include "encoder/TBladeOptions.h"

#include <QString>
#include <QtGlobal>

// The settings of one encode: what the encoder component holds for its next
// encode and copies into the worker it makes, in one assignment. The worker
// works on its own copy, so later changes to the component do not reach an
// encode that has started. The handlers keep the names of the events they
// serve; an empty one is skipped.
struct TEncodeSettings
{
    QString FileIn;      // full path of the input audio file
    QString FileOut;     // full path of the MP3 file
    quint16 BitRate = 0; // kbit/s
    TBladeOptions BladeOptions;
    TEncodeStartEvent EncodeStart;
    TEncodeProgressEvent EncodeProgress;
    TEncodeEndEvent EncodeEnd;
    TEncodeFailedEvent EncodeFailed;
    TMp3ReadyEvent Mp3Ready;
};
