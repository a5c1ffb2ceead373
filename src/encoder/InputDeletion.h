#pragma once

#include "encoder/FileState.h"
#include "encoder/InputWriters.h"

#include <QString>
#include <QtGlobal>

// Whether an input may be deleted after its encode ("Delete Wave After
// Encode", --delete-after): the one rule, decided from facts the worker
// gathers. The decision itself reads no file and no clock, so every case can
// be shown with facts alone; the worker stats the files and acts on it.
//
// An input is deleted only when everything speaks for it: deletion was asked
// for and the encode ran to its end; the input was decoded as audio; it is the
// same file it was when its encode began, unchanged and not freshly written,
// and no one had it open for writing when its encode began nor once it ended;
// every frame it declares was read and nothing of it was left unread; and its
// MP3 is a file on disk, synced and in place, holding audio, with its tags.
// Anything else keeps the input, with the reason in words the user reads.

// A file modified less than this before its encode began may still be being
// written: a recorder writes its file in bursts, often seconds apart, and an
// encode can be faster than the recorder's next write. Five seconds covers the
// buffers of common recorders; a finished file is rarely encoded that soon.
constexpr qint64 InputSettleSeconds = 5;

struct InputDeletionFacts
{
    // The encode.
    bool deleteAsked = false; // boDeleteAfter / --delete-after
    bool stopped = false;     // the encode was cancelled or its worker stopped

    // The input as decoded (EncoderInput).
    bool decodedAsAudio = false;      // false: raw bytes encoded as samples
    bool recordingUnfinished = false; // its header's sizes were never written
    QString unreadAudio;              // empty when nothing of it was left unread
    qint64 framesDeclared = -1;       // -1: its format declares no length
    qint64 framesRead = 0;

    // The input on disk: its open handle when the encode began, its path once
    // the MP3 is in place, and when the encode began (nanoseconds since the epoch).
    FileState atStart;
    FileState atEnd;
    qint64 encodeBeganNs = 0;
    // Whether anyone held it open for writing: on the encode's own handle as
    // it began, on a fresh descriptor of the same file once the MP3 is in place.
    WriterCheck writerAtStart;
    WriterCheck writerAtEnd;

    // The MP3 (Mp3Output).
    QString mp3Path;
    bool mp3OnDisk = false;    // a file, not a device
    bool mp3Synced = false;    // its bytes reached the disk before it took its name
    qint64 mp3AudioFrames = 0; // frames of the input's audio encoded into it
    QString tagFailure;        // empty when its tags were written (or there were none)
    QString mp3KeepReason;     // Mp3Output::keepInputReason: empty when nothing speaks against
};

struct InputDeletionDecision
{
    enum Verdict
    {
        Delete,
        // Kept although deletion was asked for: the user is told why.
        Keep,
        // Not asked for, or the encode was stopped: kept without a word.
        NotAsked,
    };
    Verdict verdict = NotAsked;
    QString reason; // why the input stays; empty for Delete

    bool deletes() const { return verdict == Delete; }
};

// The rule. Pure: the facts in, the decision out.
InputDeletionDecision decideInputDeletion(const InputDeletionFacts &facts);
