#pragma once

#include "encoder/ChunkReader.h"
#include "encoder/ContainerLayout.h"

class QIODevice;

// The container walks behind scanContainerLayout(), one per family. Each gets
// the layout with kind, fileSize and headerAt set (the container's header has
// been recognised at headerAt) and fills in the rest.

// RIFF, RIFX and RF64 with form type WAVE, and Sony Wave64 (WaveLayout.cpp).
void walkWaveLayout(QIODevice &device, ContainerLayout &layout);
// FORM with form type AIFF or AIFC (AiffLayout.cpp).
void walkAiffLayout(QIODevice &device, ContainerLayout &layout);
// A native FLAC stream: its metadata blocks and its last frame (FlacLayout.cpp).
void walkFlacLayout(QIODevice &device, ContainerLayout &layout);
// An Ogg stream of Vorbis or Opus: every page (OggLayout.cpp).
void walkOggLayout(QIODevice &device, ContainerLayout &layout);

// Text shared by the walks' reasons.
QString chunkRunsPastEnd(const char *id, quint64 declared, qint64 present);
QString bytesAreNotChunks(const QString &after, qint64 count);

// Why the container's own size does not account for the file (empty when it
// does): declared is the bytes its header says it spans from its first byte,
// walkedEnd where the walk of its chunks ended, pad bytes included, so a last
// chunk without its pad byte (or Wave64's alignment) still matches. Two files
// joined into one are caught here: the first header covers only the first.
QString containerSizeProblem(const ContainerLayout &layout, quint64 declared, qint64 walkedEnd);
// A second audio chunk: libsndfile reads only the first, so the second's audio
// would not be in the MP3.
QString secondAudioChunk(const char *name, qint64 pos);

// A 32-bit audio chunk size of 0 or 0xFFFFFFFF followed by bytes that are not
// whole chunks: a recorder stopped before it wrote its sizes, and the audio
// runs to the end of the file. (A size of 0 followed by whole chunks is an
// empty chunk, and 0xFFFFFFFF can be a true size.) When that is so, marks the
// layout unfinished, ends its audio at the file's end (or at what a 32-bit
// size can declare, which chunkName's reason then says) and patches the
// chunk's and the container's sizes for libsndfile, and returns true.
bool takeUnfinishedRecording(ChunkReader &reader, const ChunkReader::Chunk &chunk, ContainerLayout &layout,
                             const char *chunkName);
