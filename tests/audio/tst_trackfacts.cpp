// The facts of a track's input as the details panel shows them: a WAV's from
// its header as always, every other format's from libsndfile; the title and
// artist read once per record.
#include "TestAudio.h"
#include "audio/TrackFacts.h"
#include "audio/TvelWAVEInfo.h"
#include "tracks/TfileInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_TrackFacts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void factsOfEachFormat_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("bitRate");
        // sample rate, data size, whole seconds, channels, bits, MP3 size
        QTest::addColumn<QList<qint32>>("expected");

        QTest::newRow("FLAC 16-bit 44.1 kHz stereo") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << 44100 << 2 << 3.0 << 128
                                                     << QList<qint32>{44100, 529200, 3, 2, 16, 48};
        QTest::newRow("FLAC 24-bit 48 kHz mono, 2.5 s") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_24) << 48000 << 1 << 2.5
                                                        << 320 << QList<qint32>{48000, 360000, 2, 1, 24, 80};
        // Vorbis and Opus have no sample width: their size is told as 16-bit samples.
        QTest::newRow("Ogg Vorbis 22.05 kHz mono") << (SF_FORMAT_OGG | SF_FORMAT_VORBIS) << 22050 << 1 << 2.0 << 64
                                                   << QList<qint32>{22050, 88200, 2, 1, 0, 16};
        QTest::newRow("Opus 48 kHz stereo") << (SF_FORMAT_OGG | SF_FORMAT_OPUS) << 48000 << 2 << 2.0 << 128
                                            << QList<qint32>{48000, 384000, 2, 2, 0, 32};
        QTest::newRow("AIFF 16-bit 32 kHz stereo, 1.5 s") << (SF_FORMAT_AIFF | SF_FORMAT_PCM_16) << 32000 << 2 << 1.5
                                                          << 128 << QList<qint32>{32000, 192000, 1, 2, 16, 16};
        // A WAV goes to the WAV header reader, which tells no channels or bits.
        QTest::newRow("WAV 16-bit 44.1 kHz stereo") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 44100 << 2 << 2.0 << 128
                                                    << QList<qint32>{44100, 352800, 2, 0, 0, 32};
    }

    void factsOfEachFormat()
    {
        QFETCH(int, format);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(double, seconds);
        QFETCH(int, bitRate);
        QFETCH(QList<qint32>, expected);
        const QString path = m_dir.filePath(QStringLiteral("facts.%1").arg(QTest::currentDataTag()));
        QVERIFY(TestAudio::writeTone(path, format, rate, channels, seconds, 440.0));
        TrackPtr track = MakeTrackFromFile(path);
        track->EncodeBitRate = bitRate;

        TvelWAVEInfo reader;
        const TrackFacts facts = readTrackFacts(*track, reader);
        const QList<qint32> got{facts.sampleRate, facts.dataSize,      facts.seconds,
                                facts.channels,   facts.bitsPerSample, facts.mp3Size};
        QCOMPARE(got, expected);
        // The reader names the track shown, whichever format it is.
        QCOMPARE(reader.getFileName(), path);
        QCOMPARE(reader.getMP3EncRate(), bitRate);

        keepTrackFacts(*track, facts);
        QCOMPARE(track->InputFileSize, expected.at(1));
        QCOMPARE(track->OutputFileSize, expected.at(5));
    }

    // As the panel has always shown it: a file that cannot be read shows the
    // facts of the last one read.
    void unreadableInputKeepsLastFacts()
    {
        const QString wav = m_dir.filePath(QStringLiteral("last.wav"));
        QVERIFY(TestAudio::writeTone(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 3.0, 440.0));
        const QString text = m_dir.filePath(QStringLiteral("notes.flac"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not audio\n") == 10);
        file.close();

        TvelWAVEInfo reader;
        const TrackFacts first = readTrackFacts(*MakeTrackFromFile(wav), reader);
        QCOMPARE(first.sampleRate, 22050);
        for (const QString &path : {text, m_dir.filePath(QStringLiteral("missing.ogg"))}) {
            const TrackFacts kept = readTrackFacts(*MakeTrackFromFile(path), reader);
            QCOMPARE(kept.sampleRate, first.sampleRate);
            QCOMPARE(kept.dataSize, first.dataSize);
            QCOMPARE(kept.seconds, first.seconds);
        }
    }

    // The title and artist of a FLAC's comments come with its first reading
    // only; a record that has them is not read for them again.
    void tagsReadOncePerRecord()
    {
        const QString flac = m_dir.filePath(QStringLiteral("tagged.flac"));
        QVERIFY(TestAudio::writeFlacTone(flac, 44100, 2, 0.5));
        QVERIFY(TestAudio::writeTags(flac, {{QStringLiteral("TITLE"), QStringLiteral("Café ∞")},
                                            {QStringLiteral("ARTIST"), QStringLiteral("Björk")}}));
        TrackPtr track = MakeTrackFromFile(flac);
        TvelWAVEInfo reader;
        TrackFacts facts = readTrackFacts(*track, reader);
        QVERIFY(facts.tagsRead);
        QCOMPARE(facts.title, QStringLiteral("Café ∞"));
        QCOMPARE(facts.artist, QStringLiteral("Björk"));
        keepTrackFacts(*track, facts);
        QVERIFY(track->InputTagsRead());
        QCOMPARE(track->InputTitle(), QStringLiteral("Café ∞"));

        QVERIFY(TestAudio::writeTags(flac, {{QStringLiteral("TITLE"), QStringLiteral("Other")}}));
        facts = readTrackFacts(*track, reader);
        QVERIFY(!facts.tagsRead);
        keepTrackFacts(*track, facts);
        QCOMPARE(track->InputTitle(), QStringLiteral("Café ∞"));
        QCOMPARE(track->InputArtist(), QStringLiteral("Björk"));
    }
};

QTEST_GUILESS_MAIN(tst_TrackFacts)
#include "tst_trackfacts.moc"
