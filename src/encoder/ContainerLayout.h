#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

class QIODevice;

// Where a RIFF/WAVE or FORM/AIFF input keeps its audio, worked out from its
// chunk headers before libsndfile reads it. libsndfile decodes the samples;
// this walk answers what it does not: whether the file has such a header at
// all (so a file libsndfile refuses is not taken for headerless audio), where
// an unfinished recording's audio really ends, and whether anything after the
// declared audio could be audio that would not be encoded.
struct ContainerLayout
{
    enum Kind
    {
        Headerless, // no RIFF/WAVE or FORM/AIFF header: the raw rule applies
        Riff,       // RIFF or RIFX with form type WAVE
        Rf64,       // RF64/WAVE: libsndfile reads its 64-bit sizes itself
        Aiff,       // FORM with form type AIFF or AIFC
    };

    // A 4-byte size field to present to libsndfile with another value.
    struct Patch
    {
        qint64 offset = 0;
        QByteArray bytes;
    };

    Kind kind = Headerless;
    qint64 fileSize = 0;
    bool dataFound = false;
    qint64 dataHeader = 0;    // file position of the data/SSND chunk's header
    quint32 declaredSize = 0; // its size as stored
    qint64 dataEnd = 0;       // where its bytes end, held to the file's end
    // The data size was 0 or 0xFFFFFFFF in a file that goes on with bytes
    // that are not chunks: a recording that was never finished. Its audio runs
    // to the end of the file, and the patches below say so to libsndfile.
    bool unfinished = false;
    std::vector<Patch> patches;
    // Empty when every byte after the audio belongs to well-formed chunks (or
    // there is none); otherwise why the file may hold more than will be encoded.
    QString trailingProblem;

    bool hasHeader() const { return kind != Headerless; }
};

// Reads the first bytes and the chunk headers of device (open, random access).
// Never fails: a file whose chunks cannot be walked comes back with dataFound
// false, and its trailingProblem says so.
ContainerLayout scanContainerLayout(QIODevice &device);
