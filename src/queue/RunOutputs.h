#pragma once

#include <QString>

#include <optional>
#include <unordered_map>

// The MP3s of one run of the Queue: for each output path, the input whose
// encode wrote it or is writing it. The queue driver asks here before each
// track starts, so that no encode of the run replaces an MP3 another track of
// the same run wrote, and no two encodes write the same file at once. Outputs
// are told apart by their sameFileKey.
class RunOutputs
{
public:
    struct Writer
    {
        QString input;
        bool inFlight = false;
        QString path; // the output as written (its resolvedFilePath)
    };

    // Who wrote or is writing output in this run: none when nobody did, or
    // when the MP3 a finished encode wrote is no longer there (nothing of the
    // run can be lost by writing it again).
    std::optional<Writer> writerOf(const QString &output) const;
    // Whether an encode of this run wrote or is writing output, whether or
    // not the file is still there.
    bool contains(const QString &output) const;

    // An encode of input to output starts.
    void startWriting(const QString &output, const QString &input);
    // That encode ended and its MP3 stays (a cancelled one's partial MP3 too).
    void finishWriting(const QString &output);
    // That encode failed: it left no MP3 of its own behind.
    void forget(const QString &output);

    void clear() { m_writers.clear(); }
    bool isEmpty() const { return m_writers.empty(); }

private:
    // One output of the run. A run keeps every output it wrote until it is
    // over, a hundred thousand of them in a long one, so each is one block:
    // its resolved path and its input in one string, split by a NUL (which no
    // path holds), found by the hash of its key rather than a copy of it.
    struct Entry
    {
        QString pathAndInput;
        bool inFlight = false;
        QString path() const;
        QString input() const;
    };
    using Entries = std::unordered_multimap<size_t, Entry>;
    // The entry whose key is k; end() when none.
    Entries::const_iterator find(const QString &k) const;
    Entries::iterator find(const QString &k);

    Entries m_writers; // by the hash of sameFileKey()
};
