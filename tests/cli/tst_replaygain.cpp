// The ReplayGain 2.0 a run writes into its MP3s (--replaygain --album-gain),
// against loudgain's figures for the same inputs: tones and noise at several
// levels, lengths, rates and channel counts, in albums of tracks at different
// levels, through the command line with the real encoder library.

#include "TestAudio.h"
#include "cli/EncodeCommandLine.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// One input of an album: a 1 kHz tone or white noise whose largest sample is
// at level dBFS.
struct Made
{
    const char *name; // its suffix gives the format
    bool noise;
    double levelDb;
    double seconds;
    int channels;
    int rate;
};

struct Album
{
    QList<Made> tracks;
};

} // namespace

Q_DECLARE_METATYPE(Album)

namespace {

// The samples of a made input, interleaved; every channel alike for a tone,
// each its own for noise.
std::vector<qint16> samplesOf(const Made &made)
{
    const qint64 frames = qint64(made.seconds * made.rate);
    const double amplitude = 32767.0 * std::pow(10.0, made.levelDb / 20.0);
    std::vector<qint16> samples(size_t(frames * made.channels));
    std::mt19937 random(unsigned(made.rate + made.channels + int(made.levelDb * 10)));
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (qint64 frame = 0; frame < frames; ++frame) {
        const double tone = std::sin(2.0 * M_PI * 1000.0 * double(frame) / made.rate);
        for (int channel = 0; channel < made.channels; ++channel)
            samples[size_t(frame * made.channels + channel)] =
                qint16(std::lround(amplitude * (made.noise ? uniform(random) : tone)));
    }
    return samples;
}

int formatOf(const QString &name)
{
    if (name.endsWith(QLatin1String(".flac")))
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    if (name.endsWith(QLatin1String(".aiff")))
        return SF_FORMAT_AIFF | SF_FORMAT_PCM_24;
    return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
}

// The figures of one track or of the album: gain in dB, peak 1.0 at full scale.
struct Figures
{
    double gain = NAN;
    double peak = NAN;
};

// The text of the MP3's TXXX frame of that description; empty without one.
QString userText(TagLib::MPEG::File &file, const char *description)
{
    const auto *frame =
        file.hasID3v2Tag() ? TagLib::ID3v2::UserTextIdentificationFrame::find(file.ID3v2Tag(), description) : nullptr;
    return frame && frame->fieldList().size() > 1 ? QString::fromUtf8(frame->fieldList()[1].toCString(true))
                                                  : QString();
}

// "-3.21 dB" or "0.987654" as a number; NaN for anything else.
double number(QString text)
{
    if (text.endsWith(QLatin1String(" dB")))
        text.chop(3);
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : NAN;
}

// loudgain's figures for files of one album (-a), by file path and "Album",
// from its tab-separated list (-O): each file's gain and true peak. It writes
// no tag (-s s); it is given copies anyway.
QHash<QString, Figures> loudgainFigures(const QString &loudgain, const QStringList &files, QString *error)
{
    QProcess process;
    process.start(loudgain, QStringList{QStringLiteral("-a"), QStringLiteral("-O"), QStringLiteral("-q"),
                                        QStringLiteral("-s"), QStringLiteral("s")} +
                                files);
    QHash<QString, Figures> figures;
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        *error = QStringLiteral("loudgain failed: ") + QString::fromUtf8(process.readAllStandardError());
        return figures;
    }
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    const QStringList header = lines.value(0).split(QLatin1Char('\t'));
    const qsizetype file = header.indexOf(QStringLiteral("File"));
    const qsizetype gain = header.indexOf(QStringLiteral("Gain"));
    const qsizetype peak = header.indexOf(QStringLiteral("True_Peak"));
    if (file < 0 || gain < 0 || peak < 0) {
        *error = QStringLiteral("unknown loudgain list: ") + lines.value(0);
        return figures;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        if (fields.size() == header.size())
            figures.insert(fields[file], {number(fields[gain].section(QLatin1Char(' '), 0, 0)), number(fields[peak])});
    }
    return figures;
}

QString dB(double value)
{
    return QString::number(value, 'f', 3);
}

} // namespace

class TestReplayGain : public QObject
{
    Q_OBJECT

private slots:
    void albumsAgreeWithLoudgain_data();
    void albumsAgreeWithLoudgain();
};

void TestReplayGain::albumsAgreeWithLoudgain_data()
{
    QTest::addColumn<Album>("album");
    // The quietest tone is more than 10 LU under the album's loudness: the
    // relative gate leaves it out of the album's gain.
    QTest::newRow("tones at -30, -20, -10 dBFS") << Album{{{"1 quiet.wav", false, -30, 2.0, 2, 44100},
                                                           {"2 middle.wav", false, -20, 3.0, 2, 44100},
                                                           {"3 loud.wav", false, -10, 4.5, 2, 44100}}};
    QTest::newRow("two tracks: loud short noise, quiet long tone")
        << Album{{{"1 noise.flac", true, -8, 1.5, 2, 48000}, {"2 tone.flac", false, -24, 6.0, 2, 48000}}};
    QTest::newRow("mono and stereo, three rates, 24-bit AIFF")
        << Album{{{"1 mono.wav", false, -20, 3.0, 1, 22050},
                  {"2 stereo.aiff", true, -16, 2.5, 2, 44100},
                  {"3 mono noise.flac", true, -28, 2.0, 1, 32000}}};
    QTest::newRow("a lone quiet track") << Album{{{"only.wav", true, -40, 1.2, 2, 44100}}};
}

void TestReplayGain::albumsAgreeWithLoudgain()
{
    QFETCH(Album, album);
    const QString loudgain = QStandardPaths::findExecutable(QStringLiteral("loudgain"));
    if (loudgain.isEmpty())
        QSKIP("loudgain is not installed (scripts/install-deps.sh installs it)");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("album"));
    const QString copies = dir.filePath(QStringLiteral("copies"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(copies));
    QList<double> samplePeaks;
    QStringList copied;
    for (const Made &made : std::as_const(album.tracks)) {
        const QString name = QString::fromUtf8(made.name);
        const std::vector<qint16> samples = samplesOf(made);
        QVERIFY(TestAudio::writeSamples(folder + QLatin1Char('/') + name, formatOf(name), made.rate, made.channels,
                                        samples));
        qint16 largest = 0;
        for (const qint16 sample : samples)
            largest = std::max<qint16>(largest, qint16(std::abs(sample)));
        samplePeaks << largest / 32768.0;
        copied << copies + QLatin1Char('/') + name;
        QVERIFY(QFile::copy(folder + QLatin1Char('/') + name, copied.constLast()));
    }

    // Ours: the run's MP3s, one album (a folder without album tags).
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QBuffer stdOut;
    QBuffer stdErr;
    stdOut.open(QIODevice::WriteOnly);
    stdErr.open(QIODevice::WriteOnly);
    EncodeCommandLine command(EncodeChoices{}, &stdOut, &stdErr, false);
    command.setLibraryLocation(QString());
    const int status =
        command.run({"marlisk", "--encode", "--replaygain", "--album-gain", "-b", "128", "-o", out, folder});
    QVERIFY2(status == int(EncodeCommandLine::AllEncoded), stdErr.data().constData());

    QString error;
    const QHash<QString, Figures> theirs = loudgainFigures(loudgain, copied, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(theirs.contains(QStringLiteral("Album")), "loudgain gave no album");

    // The album's peak is the largest of its tracks'.
    const double largestPeak = *std::max_element(samplePeaks.cbegin(), samplePeaks.cend());
    const Figures theirAlbum = theirs.value(QStringLiteral("Album"));
    for (qsizetype i = 0; i < album.tracks.size(); ++i) {
        const QString name = QString::fromUtf8(album.tracks[i].name);
        const QString mp3 =
            out + QStringLiteral("/album/") + QFileInfo(name).completeBaseName() + QStringLiteral(".mp3");
        TagLib::MPEG::File file(QFile::encodeName(mp3).constData());
        QVERIFY2(file.isValid(), qPrintable(mp3));
        const Figures track{number(userText(file, "REPLAYGAIN_TRACK_GAIN")),
                            number(userText(file, "REPLAYGAIN_TRACK_PEAK"))};
        const Figures ofAlbum{number(userText(file, "REPLAYGAIN_ALBUM_GAIN")),
                              number(userText(file, "REPLAYGAIN_ALBUM_PEAK"))};
        const Figures theirTrack = theirs.value(copied[i]);
        const QString said =
            QStringLiteral("%1: track %2 dB peak %3, album %4 dB peak %5; loudgain: track %6 dB "
                           "true peak %7, album %8 dB true peak %9")
                .arg(name, dB(track.gain), dB(track.peak), dB(ofAlbum.gain), dB(ofAlbum.peak), dB(theirTrack.gain),
                     dB(theirTrack.peak), dB(theirAlbum.gain), dB(theirAlbum.peak));
        // The gains: within 0.1 dB of loudgain's (both written to two decimals).
        QVERIFY2(std::abs(track.gain - theirTrack.gain) <= 0.1, qPrintable(said));
        QVERIFY2(std::abs(ofAlbum.gain - theirAlbum.gain) <= 0.1, qPrintable(said));
        // The peaks: ours is the sample peak, the largest sample of the input
        // exactly (to the six decimals written); loudgain writes the true
        // peak, read four times oversampled, which is never below it. For a
        // 1 kHz tone the two differ by at most 1 / cos(pi * 1000 / rate) - 1
        // (0.05 dB at 22.05 kHz); noise has peaks between its samples that a
        // sample peak cannot see, so there only the order is sure.
        QVERIFY2(std::abs(track.peak - samplePeaks[i]) <= 1e-6, qPrintable(said));
        QVERIFY2(track.peak <= theirTrack.peak + 1e-5, qPrintable(said));
        if (!album.tracks[i].noise)
            QVERIFY2(20 * std::log10(theirTrack.peak / track.peak) <= 0.05, qPrintable(said));
        QVERIFY2(std::abs(ofAlbum.peak - largestPeak) <= 1e-6, qPrintable(said));
        QVERIFY2(ofAlbum.peak <= theirAlbum.peak + 1e-5, qPrintable(said));
    }
}

QTEST_GUILESS_MAIN(TestReplayGain)
#include "tst_replaygain.moc"
