#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

class QIODevice;

// Where an input keeps its audio, worked out from its chunk headers before
// libsndfile reads it. libsndfile decodes the samples; this walk answers what
// it does not: whether the file has a header at all (so a file libsndfile
// refuses is not taken for headerless audio), where an unfinished recording's
// audio really ends, how many frames the container declares, and whether
// every byte of the file lies in a whole chunk, so nothing outside the audio
// could be audio that would not be encoded.
//
// The walks live beside this file, one per container family: WaveLayout.cpp
// (RIFF, RIFX, RF64 and Sony Wave64), AiffLayout.cpp (AIFF and AIFC),
// FlacLayout.cpp (a FLAC stream's metadata and last frame), OggLayout.cpp
// (the pages of an Ogg Vorbis or Opus file); ChunkReader.h reads the chunk
// headers of the first two.
struct ContainerLayout
{
    enum Kind
    {
        Headerless, // no header of a container walked here: the raw rule applies
        Riff,       // RIFF or RIFX with form type WAVE
        Rf64,       // RF64/WAVE, its 64-bit sizes in a ds64 chunk
        Wave64,     // Sony Wave64: GUID chunk ids, 64-bit sizes
        Aiff,       // FORM with form type AIFF or AIFC
        Flac,       // a native FLAC stream ("fLaC")
        Ogg,        // an Ogg stream ("OggS") of Vorbis or Opus
    };

    // A 4-byte size field to present to libsndfile with another value.
    struct Patch
    {
        qint64 offset = 0;
        QByteArray bytes;
    };

    Kind kind = Headerless;
    qint64 fileSize = 0;
    // Where the container's header starts: 0, or after bytes that are not
    // audio (an ID3v2 tag, zeros), which leadingBytes then names.
    qint64 headerAt = 0;
    QString leadingBytes;
    QString containerName; // "RIFF", "RIFX", "RF64", "Wave64", "FORM", "FLAC", "Ogg"

    bool dataFound = false;
    qint64 dataHeader = 0;    // file position of the data/SSND chunk's header
    quint64 declaredSize = 0; // its size as declared (RF64: by the ds64 chunk)
    qint64 dataStart = 0;     // its first byte of audio
    qint64 dataEnd = 0;       // where its bytes end, held to the file's end
    // Frames the container declares: from the data size and the format (the
    // fact chunk for block-coded WAV, COMM for AIFF, STREAMINFO for FLAC, the
    // last granule position for Ogg, at the rate libsndfile decodes at); for
    // an unfinished recording the frames that fit the bytes to the end of the
    // file. -1 when the container does not say.
    qint64 declaredFrames = -1;
    // The container contradicts itself about that count (a fact chunk the
    // blocks do not fit, COMM and SSND disagreeing): the input is kept, and
    // its MP3 gets all the decoder gives rather than the count.
    bool countInDoubt = false;
    // The data size was 0 or 0xFFFFFFFF in a file that goes on with bytes
    // that are not chunks: a recording that was never finished. Its audio runs
    // to the end of the file, and the patches below say so to libsndfile.
    bool unfinished = false;
    std::vector<Patch> patches;
    // Empty when every byte of the file lies in a whole chunk that was walked
    // and the audio chunk holds the frames declared; otherwise why the file
    // may hold audio that will not be encoded.
    QString problem;

    // A header of its own at the file's first byte: a file libsndfile refuses
    // is then not encoded as raw bytes.
    bool hasHeader() const { return kind != Headerless && headerAt == 0; }
};

// Reads the first bytes and the chunk headers of device (open, random access).
// Never fails: a file whose chunks cannot be walked comes back with its
// problem saying so.
ContainerLayout scanContainerLayout(QIODevice &device);
