// Audio fixtures for the encoding tests: tone files to encode, and a decoder
// that reads MP3 files back with their first frame's header facts.
#ifndef MARLISK_TESTAUDIO_H
#define MARLISK_TESTAUDIO_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <sndfile.h>

#include <functional>
#include <vector>

namespace TestAudio {

// Sets the file's modification time secondsAgo into the past, as a file
// finished long before its encode would have it: with delete-after the encoder
// keeps an input modified moments before its encode began, since a recorder
// may still be writing it. Every writer of tests/common (and writeBytes of the
// encoder tests) settles what it writes; a test that writes an input by hand
// and expects it deleted after its encode calls this.
bool settleFile(const QString &path, qint64 secondsAgo = 600);

// Puts frames first .. first + count - 1, interleaved, into block.
using SampleFiller = std::function<void(qint64 first, qint64 count, short *block)>;

// Writes `frames` frames of 16-bit samples through libsndfile in the given
// format, a block at a time, so even a file of gigabytes takes little memory
// to make.
bool writeSamples(const QString &path, int format, int sampleRate, int channels, qint64 frames,
                  const SampleFiller &fill);
// The same for interleaved samples already in memory.
bool writeSamples(const QString &path, int format, int sampleRate, int channels, const std::vector<qint16> &samples);

// Writes a sine tone through libsndfile; format e.g. SF_FORMAT_WAV | SF_FORMAT_PCM_16,
// SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_24. Every channel
// carries the same tone.
bool writeTone(const QString &path, int format, int sampleRate, int channels, double seconds, double frequency,
               double amplitude = 0.5);

// The bytes of the file writeTone writes, made in a temporary folder of its
// own; empty on failure. For tests that look at a real file's bytes.
QByteArray toneFileBytes(int format, int sampleRate, int channels, double seconds, double frequency = 440.0);

// An Ogg file's bytes with its last page's end-of-stream flag cleared and the
// page's CRC made anew, as a writer stopped before its end leaves a file;
// empty when the bytes are not Ogg pages.
QByteArray withoutEndOfStream(const QByteArray &ogg);

// The input formats a collection is kept in, as the tests make them: the name a
// file of each is saved under and libsndfile's format. Opus is written at 48 kHz,
// the rate libsndfile writes it at; the others at the rate asked for.
struct InputFormat
{
    const char *name;   // "FLAC"
    const char *suffix; // "flac"
    int format;         // SF_FORMAT_FLAC | SF_FORMAT_PCM_16
};
// WAV, AIFF, FLAC, Ogg Vorbis and Opus.
const QList<InputFormat> &inputFormats();
// The format of that name; a test asking for another one fails its QVERIFY.
const InputFormat *inputFormat(const char *name);

// Writes a tone in one of those formats (Opus always at 48 kHz).
bool writeInputTone(const QString &path, const InputFormat &format, int sampleRate, int channels, double seconds,
                    double frequency = 440.0);
bool writeFlacTone(const QString &path, int sampleRate, int channels, double seconds, double frequency = 440.0);
bool writeVorbisTone(const QString &path, int sampleRate, int channels, double seconds, double frequency = 440.0);
bool writeOpusTone(const QString &path, int channels, double seconds, double frequency = 440.0);

// A picture as it is embedded in an input.
struct Picture
{
    QByteArray data;
    QString mimeType = QStringLiteral("image/jpeg");
    int type = 3; // the front cover; 4 the back cover, 0 other
    QString description;
};

// The bytes of a JPEG file's start and end with `mark` between: enough for
// anything that takes a picture by its type, and told apart by their mark.
// count silent MPEG-1 layer III frames of 417 bytes (128 kbit/s, 44.1 kHz):
// an MP3 as another program would leave it, with no tag and no record.
QByteArray silentMp3Frames(int count);

QByteArray jpegBytes(char mark);

// Writes tags and pictures into an audio file with TagLib, by its suffix: the
// Vorbis comments of a .flac, .ogg or .opus file (each field under the name
// given, so TRACKTOTAL stays a field of its own) with FLAC PICTURE blocks or
// METADATA_BLOCK_PICTURE fields; the ID3v2.4 tag of a .wav ("id3 " chunk) or
// .aif (ID3 chunk), whose fields are TagLib's property names (TITLE,
// ALBUMARTIST, DISCNUMBER, ...), with APIC frames. Settles the file after.
bool writeTags(const QString &path, const QList<std::pair<QString, QString>> &fields,
               const QList<Picture> &pictures = {});

// The APIC frames of an MP3's ID3v2 tag in their order, as TagLib reads them.
QList<Picture> mp3Pictures(const QString &mp3Path);

struct Mp3Info
{
    bool ok = false;
    QString error;
    long rate = 0; // from the first frame
    int channels = 0;
    int bitrate = 0; // kbit/s
    // Header bits of the first frame.
    bool crc = false, copyright = false, isPrivate = false, original = false;
    std::vector<short> samples; // decoded, interleaved

    qint64 frames() const; // samples.size() / channels
    double seconds() const;
};

// Decodes the whole file to 16-bit samples with libmpg123.
Mp3Info decodeMp3(const QString &path);

// The Xing/Info frame at the start of an MP3 (a file that starts with a
// frame: no ID3v2 tag in front), with its LAME extension, as lame 3.100 writes
// them. Read by hand: no library we use exports a reader of the LAME tag.
struct InfoTag
{
    bool found = false;
    QString name;        // "Xing" (variable bit rate) or "Info" (constant)
    bool hasToc = false; // the 100-entry seek table
    qint64 frames = -1;  // audio frames after the info frame; -1: not given
    qint64 bytes = -1;   // the whole stream, info frame included; -1: not given
    qint64 firstFrameBytes = 0;
    bool hasLameTag = false;
    bool hasRadioGain = false;
    double radioGainDb = 0; // tenths of a dB, as the tag holds it
    double peak = 0;        // 1.0 at full scale; 0: not given
};
InfoTag readInfoTag(const QByteArray &mp3);

// The lame command found on the PATH, or an empty text.
QString lameCommand();
// Runs the lame command quietly on wav into mp3 with the given options; empty
// on success, otherwise what went wrong.
QString runLame(const QStringList &options, const QString &wav, const QString &mp3);

// Share of the channel's signal energy found at `frequency` (Goertzel), 0..1; a
// clean tone gives > 0.8.
double toneShare(const std::vector<short> &interleaved, int channels, int channel, long rate, double frequency);

} // namespace TestAudio

#endif
