#pragma once

#include "encoder/ContainerLayout.h"

class QIODevice;

// The container walks behind scanContainerLayout(), one per family. Each gets
// the layout with kind, fileSize and headerAt set (the container's header has
// been recognised at headerAt) and fills in the rest.

// RIFF, RIFX and RF64 with form type WAVE, and Sony Wave64 (WaveLayout.cpp).
void walkWaveLayout(QIODevice &device, ContainerLayout &layout);
// FORM with form type AIFF or AIFC (AiffLayout.cpp).
void walkAiffLayout(QIODevice &device, ContainerLayout &layout);
// A native FLAC stream: its STREAMINFO block (FlacLayout.cpp).
void walkFlacLayout(QIODevice &device, ContainerLayout &layout);

// Text shared by the walks' reasons.
QString chunkRunsPastEnd(const char *id, quint64 declared, qint64 present);
QString bytesAreNotChunks(const QString &after, qint64 count);
