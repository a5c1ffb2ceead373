#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

struct sf_private_tag;

// The encoder's view of one input file: 16-bit samples at the file's own rate
// and channel count when libsndfile recognises the file (WAV, AIFF and the rest
// of its formats; headers skipped, byte order handled), otherwise every byte as
// 16-bit little-endian samples of 44100 Hz stereo. With mono output two
// channels are mixed down here, so the library always gets what the
// configuration record says.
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

    // Opens path for reading. A file that cannot be opened leaves the input
    // closed: its first read fails. Throws std::runtime_error for audio with
    // more than two channels.
    void open(const QString &path, bool monoOutput);
    bool isOpen() const;
    bool isAudio() const { return m_sound != nullptr; }

    // For the configuration record.
    quint32 sampleRate() const { return m_sampleRate; }
    int outputChannels() const { return m_outputChannels; }

    quint64 totalBytes() const { return m_totalBytes; }

    // Works out the largest piece that fits samplesPerChunk samples and
    // allocates the scratch buffer once. Returns that piece size in piece bytes,
    // 0 when not even one frame fits. Throws std::bad_alloc.
    quint64 prepare(quint32 samplesPerChunk);

    // Reads the next piece of pieceBytes (at most the prepared size) and leaves
    // its samples in samples. Returns the number of 16-bit values for the
    // library, or -1 when the read failed or the input is not open.
    qint64 read(quint64 pieceBytes, qint16 *samples);

    void close();

private:
    qint64 readRaw(quint64 pieceBytes, qint16 *samples);
    qint64 readAudio(quint64 pieceBytes, qint16 *samples);

    sf_private_tag *m_sound = nullptr;
    QFile m_raw;
    int m_fileChannels = 2; // channels as read from the file
    int m_outputChannels = 2;
    quint32 m_sampleRate = 44100;
    quint64 m_totalBytes = 0;
    bool m_mixDown = false;
    std::vector<qint16> m_scratch; // file samples before the mix-down
};
