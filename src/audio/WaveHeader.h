#pragma once

#include <QtGlobal>
#include <optional>

class QIODevice;

// What one RIFF header walk finds: the two rates of the format chunk and the
// size that the "data" chunk declares. Values are kept as stored in the file.
struct WaveHeader
{
    quint32 samplesPerSec = 0;
    quint32 avgBytesPerSec = 0;
    quint32 dataSize = 0;
};

// The three header facts as the WAV information component publishes them.
struct WaveFacts
{
    qint32 wavFileSize = 0;
    qint32 wavBitRate = 0;
    qint32 wavSeconds = 0;
};

// The walk gives up after this many chunk headers: real WAV files hold a few
// dozen at most, and a file of zero-sized chunks must not keep a slow disk busy.
constexpr int kMaxChunkHeaders = 4096;

// Walks the chunk headers of a RIFF file on an open, random-access device:
// the first top-level "RIFF" chunk, its "fmt " chunk, then the first "data"
// chunk after the format chunk. Only chunk headers and at most 18 bytes of the
// format chunk are read; everything else is passed by seeking, and nothing is
// read past the device's end or the RIFF chunk's declared end. Returns nothing
// when the walk fails. Open the device unbuffered, or a buffered device reads
// ahead into the audio data.
std::optional<WaveHeader> readWaveHeader(QIODevice &device);

// The published facts of a header: sizes of 2^31 bytes or more and sample
// rates above 2^31 - 1 read as 2147483647, and a zero byte rate gives 0 seconds.
WaveFacts waveFactsOf(const WaveHeader &header);

// Expected MP3 size: rate (kbit/s) times seconds divided by 8, truncated
// toward zero and held to the signed 32-bit range.
qint32 mp3SizeEstimate(qint32 encRate, qint32 seconds);
