#pragma once

#include "encoder/ContainerLayout.h"

#include <QFile>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

struct sf_private_tag;

// The encoder's view of one input file: 16-bit samples at the file's own rate
// and channel count when libsndfile recognises the file (WAV, AIFF and the rest
// of its formats; headers skipped, byte order handled, float samples scaled),
// otherwise every byte as 16-bit little-endian samples of 44100 Hz stereo.
// With mono output two channels are mixed down here, so the library always
// gets what the configuration record says.
//
// libsndfile reads the file through our own handle (its virtual I/O), which
// lets the input be checked as a regular file before anything opens it and
// lets an unfinished recording's zero or 0xFFFFFFFF sizes read as the real
// ones.
//
// Progress is counted in "piece bytes": the bytes of 16-bit samples handed to
// the library for recognised audio, the input's own bytes for raw input.
class EncoderInput
{
public:
    EncoderInput();
    ~EncoderInput();
    EncoderInput(const EncoderInput &) = delete;
    EncoderInput &operator=(const EncoderInput &) = delete;

    // Opens path for reading, or throws std::runtime_error with a message
    // naming the file:
    // - "Error Reading Input File : <path>!" when it is missing, unreadable or
    //   not a regular file (a FIFO, a device, a folder: refused before it is
    //   opened, so nothing can block here);
    // - "Unable to encode <path>: <reason>" when it begins with a header of a
    //   container the layout walks (RIFF/RIFX/RF64 WAVE, Wave64, FORM/AIFF,
    //   FLAC, Ogg) that libsndfile refuses (only files without such a header are
    //   taken as raw bytes), more than two channels, or a sample rate no MP3
    //   can be made from.
    void open(const QString &path, bool monoOutput);
    // Why an encode of path would fail before its first chunk, in the words
    // the encode itself gives (open()'s failures, an input without audio);
    // empty when it can be encoded. Reads the header only.
    static QString encodeProblemOf(const QString &path);
    // The failure of an encode that found no audio to encode; unread is
    // unreadAudio() then.
    static QString noAudioMessage(const QString &path, const QString &unread);
    bool isOpen() const { return m_file.isOpen(); }
    // The open file's descriptor (-1 when closed): the worker fstats it to
    // know the file it reads, however the path changes meanwhile.
    int handle() const { return m_file.handle(); }
    bool isAudio() const { return m_sound != nullptr; }

    // For the configuration record.
    quint32 sampleRate() const { return m_sampleRate; }
    int outputChannels() const { return m_outputChannels; }

    quint64 totalBytes() const { return m_totalBytes; }

    // Works out the largest piece that fits samplesPerChunk samples and
    // allocates the scratch buffers once. Returns that piece size in piece
    // bytes, 0 when not even one frame fits. Throws std::bad_alloc.
    quint64 prepare(quint32 samplesPerChunk);

    // Reads the next piece of pieceBytes (at most the prepared size) and leaves
    // its samples in samples. Returns the number of 16-bit values for the
    // library (fewer than asked, or none, once a decoder ends before the frames
    // it announced), or -1 when the read failed or the input is not open.
    qint64 read(quint64 pieceBytes, qint16 *samples);

    // Once every piece has been read: empty when the file holds no audio that
    // was not read, otherwise why it may: bytes before its header or after its
    // chunks (or pages, or last FLAC frame), a chunk running past the end of
    // the file, a block cut short, a data chunk not read to its end, fewer
    // frames decoded than declared, a format whose completeness cannot be
    // shown, or audio the MP3 does not hold as it is: float samples above full
    // scale clipped, or a mix-down to mono that lost most of the signal. Such
    // an input does not count as fully encoded.
    QString unreadAudio() const;
    // Empty unless the decoder ended before the frames it announced (a FLAC
    // stream with a damaged frame, cut short): then where it stopped, as
    // "decoding stopped at frame F of N (byte B of S)". A file whose container
    // announces only the frames it holds (a WAV cut in its data) never stops
    // short; unreadAudio() tells about it.
    QString decodeStoppedShort() const;

    // Frames (one sample per channel) read so far as decoded audio, and the
    // frames the file declares (-1 when its format declares none, and for raw
    // input). For the containers the layout walks this is the container's own
    // count (ContainerLayout::declaredFrames), and no more than that is read;
    // an unfinished recording declares the frames that fit the bytes to the
    // end of the file. For other formats it is libsndfile's count.
    qint64 framesRead() const { return m_framesRead; }
    qint64 framesDeclared() const { return m_framesDeclared; }
    // The header's sizes say the recording was never finished (0 or
    // 0xFFFFFFFF followed by audio): it may still be being written.
    bool recordingUnfinished() const { return m_layout.unfinished; }

    void close();

    struct VirtualFile;

private:
    void openAudio(const QString &path, bool monoOutput, int channels, int sampleRate, int format);
    qint64 readRaw(quint64 pieceBytes, qint16 *samples);
    qint64 readAudio(quint64 pieceBytes, qint16 *samples);

    QFile m_file;
    std::unique_ptr<VirtualFile> m_virtual;
    sf_private_tag *m_sound = nullptr;
    ContainerLayout m_layout;
    int m_fileChannels = 2; // channels as read from the file
    int m_outputChannels = 2;
    int m_bytesPerFrame = 0; // in the file; 0 for formats without a fixed frame size
    quint32 m_sampleRate = 44100;
    quint64 m_totalBytes = 0;
    qint64 m_framesRead = 0;
    qint64 m_framesDeclared = -1;
    bool m_endedEarly = false;    // the decoder gave fewer frames than were asked of it
    qint64 m_announcedFrames = 0; // the frames the reading set out to read
    qint64 m_stoppedAtFrame = 0;  // where the decoder ended early
    qint64 m_stoppedAtByte = 0;   // how far it had read the file then
    qint64 m_clipped = 0;         // float samples beyond full scale
    // Energy of the input's two channels (halved) and of their mix to mono.
    double m_inputEnergy = 0;
    double m_monoEnergy = 0;
    // Why a format the layout does not walk cannot be shown to be read whole.
    QString m_unprovable;
    bool m_mixDown = false;
    bool m_readFloat = false;
    std::vector<qint16> m_scratch;     // file samples before the mix-down
    std::vector<float> m_floatScratch; // float samples before scaling
};
