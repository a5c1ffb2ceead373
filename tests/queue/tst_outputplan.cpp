// Where each track's MP3 goes as it starts, as the window uses it: a track
// whose MP3 name is empty is named by the pattern from its tags, once.

#include "ChunkFile.h"
#include "TestAudio.h"
#include "queue/OutputPlan.h"
#include "tracks/TfileInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class TestOutputPlan : public QObject
{
    Q_OBJECT

private slots:
    void unnamedTracksNamedOnce();
    void namesDifferingInCaseToldApart();
    void patternFieldsFromTags_data();
    void patternFieldsFromTags();
};

using TagFields = QList<std::pair<QString, QString>>;

void TestOutputPlan::patternFieldsFromTags_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<TagFields>("tags"); // TagLib's property names; Vorbis comments for FLAC
    QTest::addColumn<QString>("path");

    const TagFields compilation = {{"TITLE", "Dawn"},          {"ARTIST", "Tallinn Choir"},
                                   {"ALBUMARTIST", "Various"}, {"DISCNUMBER", "2/3"},
                                   {"TRACKNUMBER", "3"},       {"COMPOSER", QStringLiteral("Arvo Pärt")}};
    QTest::newRow("FLAC of a compilation")
        << "flac" << compilation << QStringLiteral("Various/2-03 Arvo Pärt - Dawn.mp3");
    QTest::newRow("WAV of a compilation")
        << "wav" << compilation << QStringLiteral("Various/2-03 Arvo Pärt - Dawn.mp3");
    QTest::newRow("no album artist, disc or composer")
        << "flac" << TagFields{{"TITLE", "Dawn"}, {"ARTIST", "Tallinn Choir"}}
        << QStringLiteral("Tallinn Choir/Unknown Disc-Unknown Track Unknown Composer - Dawn.mp3");
}

// The pattern's fields come from the input's own tags: the album artist and
// disc from theirs, any other tag by its name.
void TestOutputPlan::patternFieldsFromTags()
{
    QFETCH(QString, suffix);
    QFETCH(TagFields, tags);
    QFETCH(QString, path);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("in.") + suffix);
    QVERIFY(suffix == QLatin1String("flac")
                ? TestAudio::writeFlacTone(input, 8000, 1, 0.1)
                : TestAudio::writeTone(input, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.1, 440.0));
    QVERIFY(TestAudio::writeTags(input, tags));

    OutputPlan plan;
    plan.setMakeFolders(false);
    plan.setPattern(QStringLiteral("{albumartist}/{disc}-{track:02} {composer} - {title}"));
    TrackPtr track = MakeTrackFromFile(input);
    track->setOutputFileName(QString());
    plan.add(track.get());
    plan.prepare(*track);
    QCOMPARE(track->OutputPathName + track->OutputFileName(), dir.filePath(path));
}

void TestOutputPlan::unnamedTracksNamedOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("take.wav"));
    QVERIFY(TestAudio::writeTone(input, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.1, 440.0));
    QVERIFY(TestAudio::appendChunk(input, "LIST", TestAudio::infoList({{"INAM", "Dawn"}, {"IART", "Choir"}})));

    OutputPlan plan;
    plan.setNameUnnamedTracks(true);
    plan.setPattern(QStringLiteral("{artist}/{title}"));
    TrackPtr unnamed = MakeTrackFromFile(input);
    unnamed->setOutputFileName(QString());
    TrackPtr named = MakeTrackFromFile(input);
    TrackPtr second = MakeTrackFromFile(input);
    second->setOutputFileName(QString());

    plan.prepare(*unnamed);
    QCOMPARE(unnamed->outputPath(), dir.path() + QStringLiteral("/Choir/Dawn.mp3"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("Choir"))).isDir());
    // Asked again (the track had to wait), it keeps its name.
    plan.prepare(*unnamed);
    QCOMPARE(unnamed->OutputFileName(), QStringLiteral("Dawn.mp3"));
    // A track with a name of its own keeps it.
    plan.prepare(*named);
    QCOMPARE(named->outputPath(), dir.filePath(QStringLiteral("take.mp3")));
    // Another track of the run that would get the same name is told apart.
    plan.prepare(*second);
    QCOMPARE(second->OutputFileName(), QStringLiteral("Dawn (2).mp3"));

    // A later run starts afresh.
    plan.forgetNames();
    TrackPtr later = MakeTrackFromFile(input);
    later->setOutputFileName(QString());
    plan.prepare(*later);
    QCOMPARE(later->OutputFileName(), QStringLiteral("Dawn.mp3"));
}

void TestOutputPlan::namesDifferingInCaseToldApart()
{
    // On a FAT stick or a Samba share "Dawn.mp3" and "dawn.mp3" are one file:
    // the second track of the run gets a name of its own.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString upper = dir.filePath(QStringLiteral("Dawn.wav"));
    const QString lower = dir.filePath(QStringLiteral("dawn.flac"));
    QVERIFY(TestAudio::writeTone(upper, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.1, 440.0));
    QVERIFY(TestAudio::writeTone(lower, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, 0.1, 440.0));
    OutputPlan plan;
    TrackPtr first = MakeTrackFromFile(upper);
    TrackPtr second = MakeTrackFromFile(lower);
    plan.add(first.get(), QStringLiteral("A/Dawn.wav"));
    plan.add(second.get());
    const QueueDriver::Preparation firstPrepared = plan.prepare(*first);
    QCOMPARE(first->OutputFileName(), QStringLiteral("Dawn.mp3"));
    plan.prepare(*second);
    QCOMPARE(second->OutputFileName(), QStringLiteral("dawn (2).mp3"));
    // The record's name for each input comes with its preparation.
    QCOMPARE(firstPrepared.recordName, QStringLiteral("A/Dawn.wav"));
    QCOMPARE(plan.prepare(*second).recordName, QString());
}

QTEST_GUILESS_MAIN(TestOutputPlan)
#include "tst_outputplan.moc"
