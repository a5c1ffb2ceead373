#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

// Reads the chunk headers of a RIFF, RIFX, RF64, Sony Wave64 or AIFF file for
// the container walks (WaveLayout.cpp, AiffLayout.cpp). Written by hand
// rather than through libsndfile because libsndfile does not tell where its
// chunks lie, and the walks must account for every byte of the file.
class ChunkReader
{
public:
    enum Style
    {
        Riff,   // 4-character ids, 32-bit little-endian body sizes, 2-byte alignment
        Rifx,   // the same with big-endian sizes (RIFX, AIFF)
        Wave64, // 16-byte GUID ids, 64-bit little-endian sizes counting the 24-byte header, 8-byte alignment
    };

    struct Chunk
    {
        char id[5] = {};    // Wave64: the GUID's first four bytes when it is one of the WAVE GUIDs, else "????"
        qint64 pos = 0;     // its header
        qint64 body = 0;    // its first byte after the header
        quint64 size = 0;   // its body's size as declared
        quint32 size32 = 0; // the 32-bit size field as stored (RIFF and AIFF)

        bool is(const char *name) const;
        // Where its body ends by its size (past the file's end when it runs over).
        qint64 end() const;
    };

    ChunkReader(QIODevice &device, qint64 fileSize, Style style);

    qint64 headerSize() const { return m_style == Wave64 ? 24 : 8; }

    // The chunk header at pos; false when no whole header fits before the end
    // of the file or it is no chunk header (a RIFF id with unprintable
    // characters, a Wave64 size smaller than its header).
    bool read(qint64 pos, Chunk *chunk);
    // Where the chunk after this one starts: after its body and pad bytes.
    qint64 next(const Chunk &chunk) const;
    // Reads count bytes at pos; false when they are not all in the file.
    bool bytes(qint64 pos, char *target, qint64 count);
    // A 32-bit size in the file's byte order.
    QByteArray sizeBytes(quint32 value) const;
    // Where whole chunks stop, walking from pos: the file's size when every byte
    // from pos on lies in a whole chunk (the last chunk may lack its pad bytes),
    // else the start of the first bytes that are not one.
    qint64 wholeChunksUntil(qint64 pos);

private:
    QIODevice &m_device;
    qint64 m_size;
    Style m_style;
};

// Real files hold a few dozen chunks; a file of empty chunks must not keep a
// slow disk busy.
constexpr int kMaxChunks = 4096;
