#include "tracks/BatchFile.h"
#include "tracks/IniText.h"
#include "tracks/TrackLists.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

void addTracks(TrackList *list, const QStringList &paths)
{
    for (const QString &p : paths)
        list->add(MakeTrackFromFile(p));
}

} // namespace

class TestBatchFile : public QObject
{
    Q_OBJECT

private slots:
    void savesSectionsInAlphabeticalOrder();
    void emptyHoldingGivesEmptyFile();
    void saveReplacesLongerFile();
    void roundTripKeepsFields_data();
    void roundTripKeepsFields();
    void readingDefaults_data();
    void readingDefaults();
    void numbers_data();
    void numbers();
    void everySectionCountsAsTrack();
    void readsLinuxLineEndsAndCase();
    void readsWithoutLimits();
    void readsLargeFilesWholeUnlessStopped();
    void latin1Fallback_data();
    void latin1Fallback();
    void nulBytesLoseNoTrack();
    void unkeepableValueRefusesSave_data();
    void unkeepableValueRefusesSave();
    void missingFileGivesNothing();
    void holdsTracksAsSaved_data();
    void holdsTracksAsSaved();
    void failedSaveKeepsOldFile();
    void unwritablePathReportsPath();

private:
    QTemporaryDir m_dir;
};

void TestBatchFile::savesSectionsInAlphabeticalOrder()
{
    TrackLists lists;
    addTracks(lists.Holding(), {"/m/c.wav", "/m/A.wav", "/m/b.wav"});
    lists.Holding()->at(0)->CDID = "cd1";
    lists.Holding()->at(0)->EncodeBitRate = 192;
    lists.AddToQueue(MakeTrackFromFile("/q/never-saved.wav"));
    const QString path = m_dir.filePath("three.mkb");
    BatchFile::SaveBatchFile(path, *lists.Holding());

    const QByteArray expected = "[FILE0]\r\n"
                                "FullName=/m/A.wav\r\n"
                                "CDID=cd1\r\n"
                                "EncodeBitRate=192\r\n"
                                "InputFileName=A.wav\r\n"
                                "InputPathName=/m/\r\n"
                                "OutputFileName=A.mp3\r\n"
                                "OutputPathName=/m/\r\n"
                                "[FILE1]\r\n"
                                "FullName=/m/b.wav\r\n"
                                "CDID=\r\n"
                                "EncodeBitRate=128\r\n"
                                "InputFileName=b.wav\r\n"
                                "InputPathName=/m/\r\n"
                                "OutputFileName=b.mp3\r\n"
                                "OutputPathName=/m/\r\n"
                                "[FILE2]\r\n"
                                "FullName=/m/c.wav\r\n"
                                "CDID=\r\n"
                                "EncodeBitRate=128\r\n"
                                "InputFileName=c.wav\r\n"
                                "InputPathName=/m/\r\n"
                                "OutputFileName=c.mp3\r\n"
                                "OutputPathName=/m/\r\n";
    QCOMPARE(readAll(path), expected);
}

void TestBatchFile::emptyHoldingGivesEmptyFile()
{
    TrackLists lists;
    lists.AddToQueue(MakeTrackFromFile("/q/a.wav"));
    lists.AddToDone(MakeTrackFromFile("/d/b.wav"));
    const QString path = m_dir.filePath("empty.mkb");
    writeAll(path, "[FILE0]\r\nFullName=old\r\n");
    BatchFile::SaveBatchFile(path, *lists.Holding());
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(readAll(path), QByteArray());
    QVERIFY(BatchFile::ReadBatchFile(path).empty());
}

void TestBatchFile::saveReplacesLongerFile()
{
    const QString path = m_dir.filePath("replace.mkb");
    TrackList five(TrackList::Order::Sorted, TrackList::Selection::Multiple);
    addTracks(&five, {"/1", "/2", "/3", "/4", "/5"});
    BatchFile::SaveBatchFile(path, five);
    QCOMPARE(BatchFile::ReadBatchFile(path).size(), size_t(5));

    TrackList two(TrackList::Order::Sorted, TrackList::Selection::Multiple);
    addTracks(&two, {"/x", "/y"});
    BatchFile::SaveBatchFile(path, two);
    const auto tracks = BatchFile::ReadBatchFile(path);
    QCOMPARE(tracks.size(), size_t(2));
    QCOMPARE(tracks[0]->FullName(), QStringLiteral("/x"));
    QCOMPARE(tracks[1]->FullName(), QStringLiteral("/y"));
    QVERIFY(!readAll(path).contains("FILE2"));
}

void TestBatchFile::roundTripKeepsFields_data()
{
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("outputPath");
    QTest::addColumn<QString>("cdid");

    QTest::newRow("plain") << "/m/a.wav"
                           << "/m/"
                           << "";
    QTest::newRow("edited output folder") << "/m/a.wav"
                                          << "/elsewhere"
                                          << "7";
    QTest::newRow("equals sign and semicolon") << "/m/a=b;c.wav"
                                               << "/m/"
                                               << "x=y";
    QTest::newRow("blanks at both ends") << "/m/ spaced .wav"
                                         << " /out/ "
                                         << " id ";
    QTest::newRow("quotes") << "/m/\"quoted\""
                            << "'/single/'"
                            << "\"";
    QTest::newRow("brackets") << "[FILE9].wav"
                              << "/m/[x]/"
                              << "[y]";
    QTest::newRow("unicode") << "/Musik/Größe — ñ.wav"
                             << "/Ausgabe/"
                             << "é";
    QTest::newRow("byte-order mark and tab") << QChar(0xFEFF) + QStringLiteral("/m/a.wav\t") << "/out/"
                                             << "";
    QTest::newRow("backslashes and commas") << "/m/a\\b,c.wav"
                                            << "C:\\Out\\"
                                            << "1,2";
}

void TestBatchFile::roundTripKeepsFields()
{
    QFETCH(QString, fullName);
    QFETCH(QString, outputPath);
    QFETCH(QString, cdid);

    TrackLists lists;
    lists.AddToHolding(MakeTrackFromFile(fullName));
    TfileInfo *original = lists.Holding()->at(0);
    original->OutputPathName = outputPath;
    original->CDID = cdid;
    original->EncodeBitRate = 96;
    const QString path = m_dir.filePath("roundtrip.mkb");
    BatchFile::SaveBatchFile(path, *lists.Holding());

    const auto tracks = BatchFile::ReadBatchFile(path);
    QCOMPARE(tracks.size(), size_t(1));
    const TfileInfo &read = *tracks[0];
    QCOMPARE(read.FullName(), fullName);
    QCOMPARE(read.InputFileName(), original->InputFileName());
    QCOMPARE(read.InputPathName(), original->InputPathName());
    QCOMPARE(read.OutputFileName(), original->OutputFileName());
    QCOMPARE(read.OutputPathName, outputPath);
    QCOMPARE(read.CDID, cdid);
    QCOMPARE(read.EncodeBitRate, 96);
    // What a batch file does not keep starts fresh.
    QCOMPARE(read.InputFileSize, 0);
    QCOMPARE(read.EncodeStarted, false);
    QVERIFY(read.StartTime().isEmpty());
}

void TestBatchFile::readingDefaults_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("cdid");
    QTest::addColumn<int>("bitRate");
    QTest::addColumn<QString>("outputFileName");

    QTest::newRow("no bit rate") << QByteArray("[FILE0]\r\nFullName=/a.wav\r\nCDID=5\r\n") << "/a.wav"
                                 << "5" << 0 << "";
    QTest::newRow("no CDID") << QByteArray("[FILE0]\r\nFullName=/a.wav\r\nEncodeBitRate=160\r\n") << "/a.wav"
                             << "0" << 160 << "";
    QTest::newRow("empty CDID") << QByteArray("[FILE0]\r\nCDID=\r\n") << ""
                                << "" << 0 << "";
    QTest::newRow("output name not worked out")
        << QByteArray("[FILE0]\r\nFullName=/m/x.wav\r\nInputFileName=x.wav\r\n") << "/m/x.wav"
        << "0" << 0 << "";
    QTest::newRow("first key wins") << QByteArray("[FILE0]\r\nFullName=/1\r\nFullName=/2\r\n") << "/1"
                                    << "0" << 0 << "";
    QTest::newRow("first section wins")
        << QByteArray("[FILE0]\r\nFullName=/1\r\n[file0]\r\nFullName=/2\r\nOutputFileName=o\r\n") << "/1"
        << "0" << 0 << "";
    // The path as added is read as it stands, whether or not the input's
    // folder and name give it.
    QTest::newRow("no FullName beside input names")
        << QByteArray("[FILE0]\r\nInputFileName=x.wav\r\nInputPathName=/m/\r\n") << ""
        << "0" << 0 << "";
    QTest::newRow("FullName after the input names")
        << QByteArray("[FILE0]\r\nInputPathName=/m/\r\nInputFileName=x.wav\r\nFullName=/m/x.wav\r\n") << "/m/x.wav"
        << "0" << 0 << "";
    QTest::newRow("FullName apart from the input names")
        << QByteArray("[FILE0]\r\nFullName=/m/x.wav\r\nInputFileName=y.wav\r\nInputPathName=/m/\r\n") << "/m/x.wav"
        << "0" << 0 << "";
    QTest::newRow("UTF-8 FullName joined from the input names")
        << QByteArray("[FILE0]\r\nFullName=/M\xc3\xbcsik/\xc3\x84pfel.wav\r\nInputFileName=\xc3\x84pfel.wav\r\n"
                      "InputPathName=/M\xc3\xbcsik/\r\n")
        << "/Müsik/Äpfel.wav"
        << "0" << 0 << "";
    QTest::newRow("UTF-8 FullName, input name cut inside a character")
        << QByteArray("[FILE0]\r\nFullName=/\xc3\x84.wav\r\nInputFileName=\x84.wav\r\nInputPathName=/\xc3\r\n")
        << "/Ä.wav"
        << "0" << 0 << "";
    QTest::newRow("MP3 name the input's name gives")
        << QByteArray("[FILE0]\r\nOutputFileName=x.mp3\r\nInputFileName=x.wav\r\n") << ""
        << "0" << 0 << "x.mp3";
    QTest::newRow("MP3 name apart from the input's")
        << QByteArray("[FILE0]\r\nInputFileName=x.wav\r\nOutputFileName=y.mp3\r\n") << ""
        << "0" << 0 << "y.mp3";
    QTest::newRow("Latin-1 MP3 name") << QByteArray("[FILE0]\r\nInputFileName=\xc4.wav\r\nOutputFileName=\xc4.mp3\r\n")
                                      << ""
                                      << "0" << 0 << "Ä.mp3";
    QTest::newRow("blanks around key and value") << QByteArray("[ FILE0 ]\r\n  FullName  =  /a b  \r\n") << "/a b"
                                                 << "0" << 0 << "";
}

void TestBatchFile::readingDefaults()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, fullName);
    QFETCH(QString, cdid);
    QFETCH(int, bitRate);
    QFETCH(QString, outputFileName);

    const QString path = m_dir.filePath("defaults.mkb");
    writeAll(path, text);
    const auto tracks = BatchFile::ReadBatchFile(path);
    QVERIFY(!tracks.empty());
    QCOMPARE(tracks[0]->FullName(), fullName);
    QCOMPARE(tracks[0]->CDID, cdid);
    QCOMPARE(tracks[0]->EncodeBitRate, bitRate);
    QCOMPARE(tracks[0]->OutputFileName(), outputFileName);
}

void TestBatchFile::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");

    QTest::newRow("decimal") << "160" << 160;
    QTest::newRow("blanks") << " 64 " << 64;
    QTest::newRow("negative") << "-5" << -5;
    QTest::newRow("plus") << "+7" << 7;
    QTest::newRow("0x") << "0x80" << 128;
    QTest::newRow("0X") << "0XA0" << 160;
    QTest::newRow("dollar") << "$140" << 320;
    QTest::newRow("negative hex") << "-$10" << -16;
    QTest::newRow("32-bit pattern") << "$FFFFFFFF" << -1;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("too large") << "2147483648" << 0;
    QTest::newRow("hex too large") << "$100000000" << 0;
    QTest::newRow("word") << "abc" << 0;
    QTest::newRow("trailing junk") << "128k" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("bare prefix") << "0x" << 0;
    QTest::newRow("double sign") << "--5" << 0;
    QTest::newRow("fraction") << "12.5" << 0;
}

void TestBatchFile::numbers()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    const QString path = m_dir.filePath("numbers.mkb");
    writeAll(path, "[FILE0]\r\nEncodeBitRate=" + text.toUtf8() + "\r\n");
    const auto tracks = BatchFile::ReadBatchFile(path);
    QCOMPARE(tracks.size(), size_t(1));
    QCOMPARE(tracks[0]->EncodeBitRate, value);
}

void TestBatchFile::everySectionCountsAsTrack()
{
    // Two sections, one of another name: the track of FILE0 and one made of
    // defaults for the missing FILE1.
    const QString path = m_dir.filePath("other.mkb");
    writeAll(path, "[FILE0]\r\nFullName=/a.wav\r\nEncodeBitRate=192\r\nCDID=9\r\n[Extra]\r\nFullName=/ignored\r\n");
    const auto tracks = BatchFile::ReadBatchFile(path);
    QCOMPARE(tracks.size(), size_t(2));
    QCOMPARE(tracks[0]->FullName(), QStringLiteral("/a.wav"));
    QCOMPARE(tracks[0]->EncodeBitRate, 192);
    QCOMPARE(tracks[1]->FullName(), QString());
    QCOMPARE(tracks[1]->InputFileName(), QString());
    QCOMPARE(tracks[1]->EncodeBitRate, 0);
    QCOMPARE(tracks[1]->CDID, QStringLiteral("0"));
}

void TestBatchFile::readsLinuxLineEndsAndCase()
{
    const QString path = m_dir.filePath("lf.mkb");
    writeAll(path, "\n; a comment line\n[file1]\nfullname=/b.wav\n\n[File0]\nFULLNAME=/a.wav\nencodebitrate=0x40\n");
    const auto tracks = BatchFile::ReadBatchFile(path);
    QCOMPARE(tracks.size(), size_t(2));
    QCOMPARE(tracks[0]->FullName(), QStringLiteral("/a.wav"));
    QCOMPARE(tracks[0]->EncodeBitRate, 64);
    QCOMPARE(tracks[1]->FullName(), QStringLiteral("/b.wav"));
}

void TestBatchFile::readsWithoutLimits()
{
    // More tracks than a 16 KB list of section names would hold, and a value
    // longer than 2,047 characters: everything is read.
    TrackList many(TrackList::Order::Sorted, TrackList::Selection::Multiple);
    std::vector<TrackPtr> tracks;
    for (int i = 0; i < 5000; ++i)
        tracks.push_back(MakeTrackFromFile(QStringLiteral("/music/%1.wav").arg(i, 5, 10, QLatin1Char('0'))));
    const QString longName = QStringLiteral("/") + QString(3000, QLatin1Char('L')) + QStringLiteral(".wav");
    tracks.push_back(MakeTrackFromFile(longName));
    many.addAll(std::move(tracks));
    const QString path = m_dir.filePath("many.mkb");
    BatchFile::SaveBatchFile(path, many);

    const auto read = BatchFile::ReadBatchFile(path);
    QCOMPARE(read.size(), size_t(5001));
    QCOMPARE(read[0]->FullName(), longName); // "/L..." sorts before "/m..."
    QCOMPARE(read[5000]->FullName(), QStringLiteral("/music/04999.wav"));
}

void TestBatchFile::readsLargeFilesWholeUnlessStopped()
{
    // Several megabytes, read a block at a time: lines that cross from one
    // block to the next and a value longer than a block are read whole.
    constexpr int Sections = 30000;
    const QByteArray longValue = "/" + QByteArray(1536 * 1024, 'v') + ".wav";
    QByteArray text;
    for (int i = 0; i < Sections; ++i) {
        text += "[FILE" + QByteArray::number(i) +
                "]\r\nFullName=" + (i == Sections / 2 ? longValue : "/music/" + QByteArray::number(i) + ".wav") +
                "\r\nEncodeBitRate=" + QByteArray::number(i % 320) + "\r\n";
    }
    const QString path = m_dir.filePath("large.mkb");
    writeAll(path, text);
    const auto expectedName = [&](size_t i) {
        return i == Sections / 2 ? QString::fromLatin1(longValue) : QStringLiteral("/music/%1.wav").arg(i);
    };

    const auto whole = BatchFile::ReadBatchFile(path);
    QCOMPARE(whole.size(), size_t(Sections));
    for (size_t i = 0; i < whole.size(); ++i) {
        QCOMPARE(whole[i]->FullName(), expectedName(i));
        QCOMPARE(whole[i]->EncodeBitRate, int(i % 320));
    }

    // A stop (the command line's signal flag) ends the reading with no
    // tracks, rather than with a track cut off at the end of a block.
    const std::atomic<bool> stop{true};
    QVERIFY(BatchFile::ReadBatchFile(path, &stop).empty());
}

void TestBatchFile::latin1Fallback_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("fullNames");
    QTest::addColumn<QString>("cdid");

    // A file written in an 8-bit code page is not valid UTF-8; its names are
    // read as Latin-1 rather than garbled.
    QTest::newRow("whole file Latin-1") << QByteArray("[FILE0]\r\nFullName=/M\xfcsik/\xc4pfel.wav\r\n")
                                        << QStringList{"/Müsik/Äpfel.wav"} << "0";
    // One stray byte spoils only its own value: the UTF-8 names around it stay.
    QTest::newRow("one stray byte") << QByteArray("[FILE0]\r\nFullName=/Gr\xc3\xb6\xc3\x9f"
                                                  "e.wav\r\n"
                                                  "CDID=\xe9t\xe9\r\n"
                                                  "[FILE1]\r\nFullName=/\xc3\x91o\xc3\xb1o.wav\r\n")
                                    << QStringList{"/Größe.wav", "/Ñoño.wav"} << "été";
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf[FILE0]\r\nFullName=/\xe2\x80\x94.wav\r\n")
                                     << QStringList{"/—.wav"} << "0";
}

void TestBatchFile::latin1Fallback()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, fullNames);
    QFETCH(QString, cdid);

    const QString path = m_dir.filePath("latin1.mkb");
    writeAll(path, text);
    const auto tracks = BatchFile::ReadBatchFile(path);
    QStringList read;
    for (const auto &track : tracks)
        read << track->FullName();
    QCOMPARE(read, fullNames);
    QCOMPARE(tracks[0]->CDID, cdid);
}

void TestBatchFile::nulBytesLoseNoTrack()
{
    // Runs of NUL bytes where a crash cut the file short, at the start of
    // lines and at their ends: every section and key is still found.
    const QString path = m_dir.filePath("nul.mkb");
    const QByteArray nul(1, '\0');
    writeAll(path, "[FILE0]\r\nFullName=/a.wav\r\n" + nul.repeated(4) + "[FILE1]" + nul.repeated(2) + "\r\n" +
                       nul.repeated(2) + "FullName=/b.wav\r\n" + nul + "EncodeBitRate=64\r\n");
    const auto tracks = BatchFile::ReadBatchFile(path);
    QCOMPARE(tracks.size(), size_t(2));
    QCOMPARE(tracks[0]->FullName(), QStringLiteral("/a.wav"));
    QCOMPARE(tracks[1]->FullName(), QStringLiteral("/b.wav"));
    QCOMPARE(tracks[1]->EncodeBitRate, 64);
}

void TestBatchFile::unkeepableValueRefusesSave_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reason");

    QTest::newRow("line feed in FullName") << "FullName"
                                           << "/m/one\n/m/two.wav"
                                           << "a line break";
    QTest::newRow("carriage return in output folder") << "OutputPathName"
                                                      << "/out\r/"
                                                      << "a line break";
    QTest::newRow("line break at the end") << "InputFileName"
                                           << "a.wav\n"
                                           << "a line break";
    QTest::newRow("NUL") << "CDID" << QStringLiteral("x") + QChar(0) + QStringLiteral("y") << "a NUL character";
    QTest::newRow("lone surrogate") << "OutputFileName" << QString(QChar(0xD800)) + QStringLiteral(".mp3")
                                    << "a character that cannot be written as UTF-8";
}

void TestBatchFile::unkeepableValueRefusesSave()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, reason);

    // A name with a line break would be written across two lines and read
    // back as another path; the save is refused and the old file stays.
    const QString path = m_dir.filePath("refused.mkb");
    const QByteArray old = "[FILE0]\r\nFullName=/old.wav\r\n";
    writeAll(path, old);

    TrackLists lists;
    addTracks(lists.Holding(), {"/m/fine.wav", "/m/odd.wav"});
    TfileInfo *odd = lists.Holding()->at(1);
    if (key == QLatin1String("FullName"))
        odd->setFullName(value);
    else if (key == QLatin1String("CDID"))
        odd->CDID = value;
    else if (key == QLatin1String("InputFileName"))
        odd->setInputFileName(value);
    else if (key == QLatin1String("OutputFileName"))
        odd->setOutputFileName(value);
    else
        odd->OutputPathName = value;

    QString message;
    try {
        BatchFile::SaveBatchFile(path, *lists.Holding());
    } catch (const std::runtime_error &e) {
        message = QString::fromUtf8(e.what());
    }
    QCOMPARE(
        message,
        QStringLiteral("Unable to write to %1: %2 of track \"%3\" holds %4").arg(path, key, odd->FullName(), reason));
    QCOMPARE(readAll(path), old);
    QCOMPARE(QDir(m_dir.path()).entryList({"refused.mkb*"}, QDir::Files | QDir::Hidden), QStringList({"refused.mkb"}));
}

void TestBatchFile::missingFileGivesNothing()
{
    QVERIFY(BatchFile::ReadBatchFile(m_dir.filePath("nothing-here.mkb")).empty());
    QVERIFY(BatchFile::ReadBatchFile(m_dir.path()).empty()); // a folder
    const QString noSections = m_dir.filePath("nosections.mkb");
    writeAll(noSections, "FullName=/a.wav\r\n");
    QVERIFY(BatchFile::ReadBatchFile(noSections).empty());
}

// Whether a file keeps Holding's tracks as they are: after a save it does,
// whatever order a file lists them in; any change of a saved value, a track
// more or less, or no file, and it does not.
void TestBatchFile::holdsTracksAsSaved_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("holds");
    QTest::newRow("as saved") << "" << true;
    QTest::newRow("sections in another order") << "reorder" << true;
    QTest::newRow("a bit rate changed") << "EncodeBitRate" << false;
    QTest::newRow("an MP3 name changed") << "OutputFileName" << false;
    QTest::newRow("an MP3 folder changed") << "OutputPathName" << false;
    QTest::newRow("an input folder changed") << "InputPathName" << false;
    QTest::newRow("a CD id changed") << "CDID" << false;
    QTest::newRow("a track more") << "add" << false;
    QTest::newRow("a track less") << "remove" << false;
    QTest::newRow("no file") << "nofile" << false;
}

void TestBatchFile::holdsTracksAsSaved()
{
    QFETCH(QString, change);
    QFETCH(bool, holds);
    TrackLists lists;
    TrackList *holding = lists.Holding();
    addTracks(holding, {"/m/c.wav", "/m/a.wav", "/m/b.wav"});
    holding->at(1)->EncodeBitRate = 192;
    const QString path = m_dir.filePath("held.mkb");
    BatchFile::SaveBatchFile(path, *holding);

    TfileInfo *track = holding->at(1); // b.wav, at 192
    if (change == "reorder") {
        writeAll(path, "[FILE0]\r\nFullName=/m/c.wav\r\nCDID=\r\nEncodeBitRate=128\r\nInputFileName=c.wav\r\n"
                       "InputPathName=/m/\r\nOutputFileName=c.mp3\r\nOutputPathName=/m/\r\n"
                       "[FILE1]\r\nFullName=/m/b.wav\r\nCDID=\r\nEncodeBitRate=192\r\nInputFileName=b.wav\r\n"
                       "InputPathName=/m/\r\nOutputFileName=b.mp3\r\nOutputPathName=/m/\r\n"
                       "[FILE2]\r\nFullName=/m/a.wav\r\nCDID=\r\nEncodeBitRate=128\r\nInputFileName=a.wav\r\n"
                       "InputPathName=/m/\r\nOutputFileName=a.mp3\r\nOutputPathName=/m/\r\n");
    } else if (change == "EncodeBitRate") {
        track->EncodeBitRate = 128;
    } else if (change == "OutputFileName") {
        track->setOutputFileName("other.mp3");
    } else if (change == "OutputPathName") {
        track->OutputPathName = "/elsewhere/";
    } else if (change == "InputPathName") {
        track->setInputPathName("/elsewhere/");
    } else if (change == "CDID") {
        track->CDID = "cd2";
    } else if (change == "add") {
        addTracks(holding, {"/m/d.wav"});
    } else if (change == "remove") {
        holding->take(0);
    } else if (change == "nofile") {
        QVERIFY(QFile::remove(path));
    }
    QCOMPARE(BatchFile::HoldsTracks(path, *holding), holds);
}

void TestBatchFile::failedSaveKeepsOldFile()
{
    // A write that fails part way (here: the file-size limit, which behaves
    // like a full disk) must leave the previous batch file whole.
    const QString path = m_dir.filePath("keep.mkb");
    const QByteArray old = "[FILE0]\r\nFullName=/old.wav\r\n";
    writeAll(path, old);

    TrackList big(TrackList::Order::Sorted, TrackList::Selection::Multiple);
    for (int i = 0; i < 200; ++i)
        big.add(MakeTrackFromFile(QStringLiteral("/music/track%1.wav").arg(i)));

    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        BatchFile::SaveBatchFile(path, big);
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(message, QStringLiteral("Unable to write to %1").arg(path));
    QCOMPARE(readAll(path), old);
    // No temporary file is left behind.
    QCOMPARE(QDir(m_dir.path()).entryList({"keep.mkb*"}, QDir::Files | QDir::Hidden), QStringList({"keep.mkb"}));
}

void TestBatchFile::unwritablePathReportsPath()
{
    TrackList list(TrackList::Order::Sorted, TrackList::Selection::Multiple);
    const QString path = m_dir.filePath("no-such-folder/x.mkb");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, BatchFile::SaveBatchFile(path, list));
    try {
        BatchFile::SaveBatchFile(path, list);
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unable to write to %1").arg(path));
    }
}

QTEST_GUILESS_MAIN(TestBatchFile)
#include "tst_batchfile.moc"
