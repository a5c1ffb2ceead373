// The command-line mode, "marlisk --encode": its options and defaults, what it
// prints and its exit status, with the real encoder library; and the program
// itself run without a display.

#include "ChunkFile.h"
#include "TestAudio.h"
#include "TestFolders.h"
#include "cli/EncodeCommandLine.h"
#include "queue/QueueDriver.h"
#include "tags/Mp3InputRecord.h"
#include "tracks/BatchFile.h"
#include "tracks/TrackList.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <memory>

namespace {

// Checks the --encode command line in two ways: in-process, through EncodeCommandLine with its
// output and error streams caught in memory buffers, and as the built program run as a child
// process. Each test checks exit statuses, printed lines and the files left behind. init() gives
// every test, and every data row, a fresh temporary folder and a private Trash. Tests write tones
// into that folder with TestAudio and call encode() or encodeArgv(), which both go through
// runCommand() to split the final summary line off the error text. Tests that start the program
// point XDG_CONFIG_HOME (and sometimes HOME and XDG_DATA_HOME) into the test folder, so no user
// settings are read. WavPcm16 is the libsndfile format code for 16-bit PCM WAV, which most tones
// use.
constexpr int WavPcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// What one in-process run gives back: the exit status and the text of both streams, with the
// summary split off by runCommand.
struct Result
{
    // Stays at -1 only until runCommand stores what the run returned; the tests compare it with
    // the EncodeCommandLine status values.
    int status = -1;
    // Standard output decoded as UTF-8; the tests expect one line here for each track encoded,
    // skipped or copied, and nothing for failures.
    QString out;
    QString err;     // without the summary line
    QString summary; // the last line of the error output, "done: ..." or "dry run: ..."
};

// Every file below folder, relative to it, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden and system entries are listed too, so dot files the tests plant, and anything hidden
    // a run might leave, show up in the before-and-after comparisons.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // Sorting makes the comparison independent of the order in which the file system returns
    // entries.
    files.sort();
    return files;
}

// Builds an EncodeCommandLine over two in-memory buffers, lets run drive it, and then splits a
// trailing summary line off the error text. terminal is passed to the constructor;
// progressOnATerminal sets it to get the progress line that is rewritten in place. libraryLocation
// is always handed to setLibraryLocation, even when it is empty, as it is for most callers.
Result runCommand(const std::function<int(EncodeCommandLine &)> &run, const EncodeChoices &defaults,
                  const QString &libraryLocation, bool terminal)
{
    // Both streams are collected whole in memory, so tests can compare them exactly or search them
    // after the run has returned.
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    EncodeCommandLine command(defaults, &out, &err, terminal);
    command.setLibraryLocation(libraryLocation);
    Result result;
    // The status is whatever run returns; with encode() that is the value of
    // EncodeCommandLine::run for the full argument list.
    result.status = run(command);
    result.out = QString::fromUtf8(out.data());
    result.err = QString::fromUtf8(err.data());
    // The run's summary is the last line (after a line, or after the
    // progress line was cleared); the tests of single lines look at the rest.
    const qsizetype last =
        std::max(result.err.lastIndexOf(QLatin1String("done: ")), result.err.lastIndexOf(QLatin1String("dry run: ")));
    // last is the later of the two summary prefixes. The summary is split off only when three
    // things hold: there is a match; its line is the final one, because its first newline is the
    // text's last character; and the match starts a line, either at offset 0, after a newline, or
    // right after the erase-line sequence of the terminal progress line. Example: "failed:
    // x\ndone: 1 encoded ... s\n" gives last just after the first newline, so err keeps "failed:
    // x\n".
    if (last >= 0 && result.err.indexOf(QLatin1Char('\n'), last) == result.err.size() - 1 &&
        (last == 0 || result.err.at(last - 1) == QLatin1Char('\n') ||
         result.err.mid(last - 3, 3) == QLatin1String("\033[K"))) {
        // trimmed() drops the closing newline, so the tests match the summary without it, for
        // example with a regular expression anchored at $.
        result.summary = result.err.mid(last).trimmed();
        // Cutting at last leaves any erase-line sequence at the end of err, which is what
        // progressOnATerminal checks with endsWith.
        result.err.truncate(last);
    }
    return result;
}

// Runs the command line as if invoked with "marlisk --encode" followed by options. defaults
// carries the stored settings; it is empty unless a test builds the choices itself or reads them
// with storedDefaults().
Result encode(const QStringList &options, const EncodeChoices &defaults = {},
              const QString &libraryLocation = QString(), bool terminal = false)
{
    return runCommand(
        [&options](EncodeCommandLine &command) {
            // options is captured by reference; runCommand calls the lambda before encode returns,
            // so the list is still alive when it is used.
            return command.run(QStringList{QStringLiteral("marlisk"), QStringLiteral("--encode")} + options);
        },
        defaults, libraryLocation, terminal);
}

// The same with the arguments' bytes, as main() hands them on.
Result encodeArgv(const QList<QByteArray> &options)
{
    // Goes through runArgv with raw bytes, so a name that is not valid UTF-8 reaches the command
    // line undecoded; the choices are empty, there is no library location and no terminal.
    return runCommand(
        [&options](EncodeCommandLine &command) {
            // The byte arrays are joined as given, with no decoding on the way in.
            return command.runArgv(QList<QByteArray>{"marlisk", "--encode"} + options);
        },
        {}, QString(), false);
}

// The program itself, its stored settings in configHome (none: the defaults).
void prepareProgram(QProcess &process, const QString &configHome)
{
    // The child gets the test's whole environment, with only the config folder replaced, so it
    // reads stored settings from configHome alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    process.setProcessEnvironment(environment);
    // The program is expected beside the test binary, in the application's own folder.
    process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/marlisk"));
}

// Reads a whole file. A file that cannot be opened reads as empty bytes, so a missing file
// compares unequal to any non-empty expected content.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test case in which each private slot is one test; a slot with a _data twin runs once for each
// row that twin adds.
class TestEncodeCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Declared ahead of init(), yet Qt Test still runs init() and cleanup() around it, as around
    // every test, because those two slots are recognised by their names.
    void passedOverFilesAreCounted();
    void init();
    void cleanup();

    void badOptions_data();
    void badOptions();
    void help();
    void encodesFilesAndBatchFiles();
    void failedTrackGivesStatus1();
    void onlyAudioIsEncoded();
    void nameNotUtf8IsRefusedByItsBytes();
    void keptInputIsNamed();
    void deletedInputsGoToTheTrash_data();
    void deletedInputsGoToTheTrash();
    void inputTagsReachTheMp3();
    void coverFromTheInputsFolder();
    void missingLibraryGivesStatus1();
    void storedSettingsAreTheDefaults();
    void qualityOptions_data();
    void qualityOptions();
    void progressOnATerminal();
    void runsWithoutADisplay();
    void stopSignalKeepsUnfinishedInputs();
    void failedBatchFileGivesStatus1_data();
    void failedBatchFileGivesStatus1();
    void existingMp3_data();
    void existingMp3();
    void unwritableReportStopsTheRun_data();
    void unwritableReportStopsTheRun();
    void stopSignalEndsARowOfRefusals();
    void collection_data();
    void collection();
    void dryRunWritesNothing();
    void dryRunIsTheRun_data();
    void dryRunIsTheRun();
    void dryRunAndRunAgreeOnFolders();
    void recordDecidesWhatIsReplaced();
    void twoUpdatesAtOnceLoseNothing();
    void decodeStoppedShortFailsAndIsDoneAgain();
    void sharesSplitTheCollection();
    void pruneKeepsAMirror();
    void copiesTheCollectionsMp3s();

private:
    // Writes a 44.1 kHz 16-bit WAV tone of the given length and channel count into the test
    // folder. It returns the path, or an empty string when writing failed, which is why every
    // caller checks isEmpty().
    QString tone(const QString &name, double seconds, int channels = 2, double frequency = 440.0)
    {
        const QString file = m_dir->filePath(name);
        return TestAudio::writeTone(file, WavPcm16, 44100, channels, seconds, frequency) ? file : QString();
    }

    // Made anew in init() and dropped in cleanup(), so each test and each data row starts in an
    // empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Inputs deleted after their encode go to this Trash, not the user's; the
    // programs the test starts inherit it.
    std::unique_ptr<TestFolders::TrashHome> m_home;
};

void TestEncodeCommandLine::init()
{
    // A failed QVERIFY here ends the test before its body runs, so no test starts without its
    // folder or its Trash.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_home = std::make_unique<TestFolders::TrashHome>();
    QVERIFY(m_home->isValid());
}

void TestEncodeCommandLine::cleanup()
{
    // Dropping the QTemporaryDir removes the folder with whatever the run left in it.
    m_dir.reset();
    m_home.reset();
}

// Each row pairs an argument list with a distinctive part of the complaint expected on the error
// stream; the complaint is matched with contains(), so only that part has to be given.
void TestEncodeCommandLine::badOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("complaint");

    // most is the upper bound quoted in the jobs message, taken from the queue so the row keeps up
    // with that limit.
    const QString most = QString::number(QueueDriver::maxEncodeAtOnce());
    QTest::newRow("unknown option") << QStringList{"--fast", "x.wav"} << "fast";
    // Options but no input file: the complaint is the missing FILE.
    QTest::newRow("no file") << QStringList{"-j", "1"} << "no FILE";
    QTest::newRow("bit rate not a number") << QStringList{"-b", "loud", "x.wav"} << "bad bit rate 'loud'";
    // 0 here and 321 in the next row fall on either side of the allowed bit rates.
    QTest::newRow("bit rate 0") << QStringList{"--bitrate", "0", "x.wav"} << "bad bit rate '0'";
    QTest::newRow("bit rate 321") << QStringList{"-b", "321", "x.wav"} << "bad bit rate '321'";
    QTest::newRow("no jobs") << QStringList{"-j", "0", "x.wav"} << "bad number of jobs '0'";
    // One more job than the queue allows; the message names the allowed range as "(1 to N)".
    QTest::newRow("too many jobs") << QStringList{"--jobs", QString::number(QueueDriver::maxEncodeAtOnce() + 1),
                                                  "x.wav"}
                                   << "(1 to " + most + ")";
    // A missing output folder is a usage error, with status BadUsage, rather than a failure of
    // each track.
    QTest::newRow("missing output folder") << QStringList{"-o", "/nonexistent/folder", "x.wav"} << "no such folder";
    QTest::newRow("contradiction") << QStringList{"--mono", "--no-mono", "x.wav"} << "contradict";
    // -b as the last argument, with no value after it; the complaint names the option itself.
    QTest::newRow("value missing") << QStringList{"x.wav", "-b"} << "-b";
    QTest::newRow("unknown existing policy") << QStringList{"--existing", "keep", "x.wav"} << "bad --existing 'keep'";
    QTest::newRow("unknown pattern field") << QStringList{"--pattern", "{a=b}", "x.wav"} << "unknown field";
    QTest::newRow("pattern not closed") << QStringList{"--pattern", "{title", "x.wav"} << "not closed";
    // --shard takes K/N with K from 1 to N: 0/4 and 5/4 here, and a bare 2 in the next rows, are
    // each refused with the value quoted.
    QTest::newRow("shard zero") << QStringList{"--shard", "0/4", "x.wav"} << "bad --shard '0/4'";
    QTest::newRow("shard beyond count") << QStringList{"--shard", "5/4", "x.wav"} << "bad --shard '5/4'";
    QTest::newRow("shard without count") << QStringList{"--shard", "2", "x.wav"} << "bad --shard '2'";
    // The expected text stops at "9.999", so whatever digits the message prints after that do not
    // matter.
    QTest::newRow("VBR quality 10") << QStringList{"-V", "10", "x.wav"} << "bad VBR quality '10' (0 to 9.999";
    QTest::newRow("VBR quality not a number") << QStringList{"-V", "x", "x.wav"} << "bad VBR quality 'x'";
    QTest::newRow("VBR quality below 0") << QStringList{"-V", "-1", "x.wav"} << "bad VBR quality '-1'";
    QTest::newRow("ABR 7") << QStringList{"--abr", "7", "x.wav"} << "bad average bit rate '7' (8 to 320 kbit/s)";
    // Only one quality mode may be chosen: -V with --abr, and -b with -V, both count as
    // contradictions.
    QTest::newRow("two modes") << QStringList{"-V", "2", "--abr", "192", "x.wav"} << "contradict";
    QTest::newRow("CBR and VBR") << QStringList{"-b", "128", "-V", "2", "x.wav"} << "contradict";
    QTest::newRow("ReplayGain on and off") << QStringList{"--replaygain", "--no-replaygain", "x.wav"} << "contradict";
    // --prune needs both --output-dir and --existing update and refuses --shard; each unmet
    // condition has its own message. The input x has no extension, which does not matter because
    // the options are refused first.
    QTest::newRow("prune without an output folder")
        << QStringList{"--prune", "--existing", "update", "x"} << "--prune needs --output-dir OUT";
    QTest::newRow("prune without update")
        << QStringList{"--prune", "-o", "/tmp", "x"} << "--prune needs --existing update";
    QTest::newRow("prune in a share") << QStringList{"--prune", "-o",      "/tmp", "--existing",
                                                     "update",  "--shard", "1/2",  "x"}
                                      << "--prune cannot be used with --shard";
    // --copy-mp3 also needs an output folder.
    QTest::newRow("copies without an output folder")
        << QStringList{"--copy-mp3", "x"} << "--copy-mp3 needs --output-dir OUT";
    QTest::newRow("Trash and no Trash") << QStringList{"--trash", "--no-trash", "x.wav"}
                                        << "--trash and --no-trash contradict each other";
}

// For every usage error the test expects status BadUsage, an error message that starts with the
// program name, contains the row's complaint and points to --help, and nothing at all on standard
// output.
void TestEncodeCommandLine::badOptions()
{
    QFETCH(QStringList, options);
    QFETCH(QString, complaint);
    // The choices are empty here, so no stored setting can cause the complaint or hide it.
    const Result result = encode(options);
    QCOMPARE(result.status, int(EncodeCommandLine::BadUsage));
    QVERIFY2(result.err.startsWith(QStringLiteral("marlisk: ")), qPrintable(result.err));
    QVERIFY2(result.err.contains(complaint), qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("marlisk --encode --help")), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
}

// --help prints its text on standard output and ends with AllEncoded, the success status. Each
// string in the list must appear, so dropping an option or one of the output words from the help
// text fails this test.
void TestEncodeCommandLine::help()
{
    const Result result = encode({QStringLiteral("--help")});
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    QVERIFY(result.out.startsWith(QStringLiteral("Usage: marlisk --encode [options] FILE...")));
    for (const char *option : {"--bitrate",
                               "--jobs",
                               "--output-dir",
                               "--mono",
                               "--no-mono",
                               "--copyright",
                               "--private",
                               "--original",
                               "--crc",
                               "--delete-after",
                               "--no-delete-after",
                               "--trash",
                               "--no-trash",
                               "Move each input to the Trash",
                               "moved to the Trash",
                               "--check-overwrite",
                               "--existing",
                               "update",
                               "--pattern",
                               "albumartist",
                               "--dry-run",
                               "would encode: ",
                               "--shard",
                               "done: ",
                               "skipped: ",
                               "Exit status",
                               "parallel",
                               "--cover",
                               "-V Q",
                               "--abr KBITS",
                               "--replaygain",
                               "--no-replaygain",
                               "REPLAYGAIN_TRACK_GAIN"})
        QVERIFY2(result.out.contains(QLatin1String(option)), option);
    QVERIFY(result.err.isEmpty());
}

// Three tones of different frequencies, two given directly and one through a batch file, are
// encoded two at a time to mono 160 kbit/s in an output folder. Each MP3 is decoded and checked
// for its own input's frequency, so swapped outputs would be caught.
void TestEncodeCommandLine::encodesFilesAndBatchFiles()
{
    const QString a = tone(QStringLiteral("a.wav"), 1.0, 2, 440.0);
    const QString b = tone(QStringLiteral("b.wav"), 1.5, 2, 660.0);
    const QString c = tone(QStringLiteral("c.wav"), 1.0, 2, 550.0);
    QVERIFY(!a.isEmpty() && !b.isEmpty() && !c.isEmpty());
    // c.wav comes through a batch file.
    TrackList holding(TrackList::Order::Sorted, TrackList::Selection::Multiple);
    holding.add(MakeTrackFromFile(c));
    const QString batch = m_dir->filePath(QStringLiteral("list.mkb"));
    BatchFile::SaveBatchFile(batch, holding);
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    // -j 2 runs two encodes in parallel, which is why the lines are matched with contains() rather
    // than by position.
    const Result result = encode({"-j", "2", "-o", out, "-b", "160", "--mono", a, b, batch});
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
    // One line per track, in the order they finished.
    const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    for (const auto &[input, frequency] : {std::pair{a, 440.0}, std::pair{b, 660.0}, std::pair{c, 550.0}}) {
        // With no --pattern, each MP3 takes its input's base name with .mp3 and goes into the
        // output folder.
        const QString mp3 = out + QLatin1Char('/') + QFileInfo(input).completeBaseName() + QStringLiteral(".mp3");
        QVERIFY2(lines.contains(QStringLiteral("encoded: %1 -> %2").arg(input, mp3)), qPrintable(result.out));
        const TestAudio::Mp3Info info = TestAudio::decodeMp3(mp3);
        QVERIFY2(info.ok, qPrintable(info.error));
        // --mono gives one channel, even from a stereo input.
        QCOMPARE(info.channels, 1);
        QCOMPARE(info.bitrate, 160);
        // The decoded single channel must score above 0.8 from toneShare at the input's own
        // frequency.
        QVERIFY(TestAudio::toneShare(info.samples, 1, 0, info.rate, frequency) > 0.8);
        // Without --delete-after (and nothing stored) the inputs stay.
        QVERIFY(QFile::exists(input));
    }
}

// The worker copies the input's INFO title and artist into the MP3 before it
// takes its name; the audio is still all there.
void TestEncodeCommandLine::inputTagsReachTheMp3()
{
    const QString input = tone(QStringLiteral("tagged.wav"), 1.0, 2, 440.0);
    QVERIFY(!input.isEmpty());
    // Adds a LIST chunk with an INAM (title) and an IART (artist) entry after the audio.
    QVERIFY(TestAudio::appendChunk(input, "LIST",
                                   TestAudio::infoList({{"INAM", "Morning Raga"}, {"IART", "Field Recorder"}})));

    // No -o option: the MP3 goes beside its input as tagged.mp3.
    const Result result = encode({input});
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    QVERIFY2(result.err.isEmpty(), qPrintable(result.err));

    const QString mp3 = m_dir->filePath(QStringLiteral("tagged.mp3"));
    QFile file(mp3);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The MP3 must start with an ID3 tag; the TIT2 and TPE1 frame names and their text are
    // searched for as raw bytes, without parsing the tag.
    QVERIFY(bytes.startsWith("ID3"));
    QVERIFY(bytes.contains("TIT2") && bytes.contains("Morning Raga"));
    QVERIFY(bytes.contains("TPE1") && bytes.contains("Field Recorder"));
    const TestAudio::Mp3Info info = TestAudio::decodeMp3(mp3);
    QVERIFY2(info.ok, qPrintable(info.error));
    // No --mono was given, so the check uses however many channels were decoded.
    QVERIFY(TestAudio::toneShare(info.samples, info.channels, 0, info.rate, 440.0) > 0.8);
}

// --cover: each input's folder image becomes its MP3's front cover and is
// copied into the output folder, where a file of that name is never replaced.
void TestEncodeCommandLine::coverFromTheInputsFolder()
{
    // Two album folders, a and b, and an output folder, all under the test folder.
    QDir root(m_dir->path());
    QVERIFY(root.mkpath(QStringLiteral("a")) && root.mkpath(QStringLiteral("b")) && root.mkpath(QStringLiteral("out")));
    // Writes bytes to a file below the test folder and reports whether every byte was written.
    const auto write = [this](const QString &name, const QByteArray &bytes) {
        QFile file(m_dir->filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const QString wav = m_dir->filePath(QStringLiteral("a/one.wav"));
    const QString flac = m_dir->filePath(QStringLiteral("b/two.flac"));
    QVERIFY(TestAudio::writeTone(wav, WavPcm16, 44100, 2, 0.5, 440.0));
    QVERIFY(TestAudio::writeFlacTone(flac, 44100, 2, 0.5));
    // Each image carries its own mark (A, B or X), so the checks can tell which bytes ended up
    // where. The names differ in case and extension: cover.jpg in a and Front.png in b.
    QVERIFY(write(QStringLiteral("a/cover.jpg"), TestAudio::jpegBytes('A')));
    QVERIFY(write(QStringLiteral("b/Front.png"), TestAudio::jpegBytes('B')));
    // out/front.png is there before the run, with mark X, and differs from b's picture name only
    // in letter case.
    QVERIFY(write(QStringLiteral("out/front.png"), TestAudio::jpegBytes('X')));

    // A WAV and a FLAC input, so both input formats take their cover.
    const Result result = encode({"--cover", "-o", m_dir->filePath(QStringLiteral("out")), wav, flac});
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    QVERIFY2(result.err.isEmpty(), qPrintable(result.err));

    // Each MP3 holds exactly one picture, the one from its own input's folder, even b's, whose
    // image is not copied into out.
    for (const auto &[mp3, mark] :
         {std::pair(QStringLiteral("out/one.mp3"), 'A'), std::pair(QStringLiteral("out/two.mp3"), 'B')}) {
        const QList<TestAudio::Picture> pictures = TestAudio::mp3Pictures(m_dir->filePath(mp3));
        QCOMPARE(pictures.size(), 1);
        QVERIFY(pictures.at(0).data == TestAudio::jpegBytes(mark));
        QVERIFY(TestAudio::decodeMp3(m_dir->filePath(mp3)).ok);
    }
    // The listing has no Front.png: b's image did not land beside front.png, whose name differs
    // only in case, and the old file keeps mark X, while a's cover.jpg was copied in.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name),
             QStringList({"cover.jpg", "front.png", "one.mp3", "two.mp3"}));
    QVERIFY(contents(m_dir->filePath(QStringLiteral("out/cover.jpg"))) == TestAudio::jpegBytes('A'));
    QVERIFY(contents(m_dir->filePath(QStringLiteral("out/front.png"))) == TestAudio::jpegBytes('X'));
}

void TestEncodeCommandLine::failedTrackGivesStatus1()
{
    const QString good = tone(QStringLiteral("good.wav"), 1.0);
    QVERIFY(!good.isEmpty());
    // Never created, so this input fails.
    const QString missing = m_dir->filePath(QStringLiteral("missing.wav"));

    // The missing input comes first, so a failure that stopped the run would leave good.wav
    // unencoded.
    const Result result = encode({"--delete-after", missing, good});
    // Any failed track makes the status NotAllEncoded, even though the other track was encoded.
    QCOMPARE(result.status, int(EncodeCommandLine::NotAllEncoded));
    // The failure does not stop the other track.
    const QString mp3 = m_dir->filePath(QStringLiteral("good.mp3"));
    // Standard output holds only the good track's line; the failure goes to the error stream as
    // "failed: <path>: <reason>".
    QCOMPARE(result.out, QStringLiteral("encoded: %1 -> %2\n").arg(good, mp3));
    QVERIFY2(result.err.startsWith(QStringLiteral("failed: ") + missing + QStringLiteral(": ")),
             qPrintable(result.err));
    QVERIFY(TestAudio::decodeMp3(mp3).ok);
    QVERIFY(!QFile::exists(good)); // encoded whole, so deleted as asked

    // Only failures: status 1 as well.
    QCOMPARE(encode({missing}).status, int(EncodeCommandLine::NotAllEncoded));
}

// "marlisk --encode --delete-after *" in an album folder: the picture and the
// notes are reported and left alone, not encoded as noise and deleted.
void TestEncodeCommandLine::onlyAudioIsEncoded()
{
    const QString song = tone(QStringLiteral("song.wav"), 0.5);
    QVERIFY(!song.isEmpty());
    // A picture file of 14 + 4000 = 4014 bytes and a one-line text file are written beside the
    // song.
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00", 14) + QByteArray(4000, '\x11');
    const QByteArray notes = "Recorded live, second night.\n";
    for (const auto &[name, bytes] : {std::pair{"cover.jpg", jpeg}, std::pair{"notes.txt", notes}}) {
        QFile file(m_dir->filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    QStringList everything; // as the shell expands *
    // entryList sorts by name, giving cover.jpg, notes.txt, song.wav in that order; the expected
    // error lines follow the same order.
    for (const QString &name : QDir(m_dir->path()).entryList(QDir::Files, QDir::Name))
        everything << m_dir->filePath(name);

    const Result result = encode(QStringList{"--delete-after"} + everything);
    // Two refused files give NotAllEncoded, even though the only audio file was encoded.
    QCOMPARE(result.status, int(EncodeCommandLine::NotAllEncoded));
    const QString mp3 = m_dir->filePath(QStringLiteral("song.mp3"));
    QCOMPARE(result.out, QStringLiteral("encoded: %1 -> %2\n").arg(song, mp3));
    QCOMPARE(result.err,
             QStringLiteral(
                 "failed: %1: it is a JPEG image, not audio\nfailed: %2: it is a plain text document, not audio\n")
                 .arg(m_dir->filePath(QStringLiteral("cover.jpg")), m_dir->filePath(QStringLiteral("notes.txt"))));
    // song.mp3 is the only new entry and song.wav is gone, because its encode was whole and
    // --delete-after was given; the other two files stay byte for byte.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files, QDir::Name),
             QStringList({"cover.jpg", "notes.txt", "song.mp3"}));
    QCOMPARE(TestFolders::fileBytes(m_dir->filePath(QStringLiteral("cover.jpg"))), jpeg);
    QCOMPARE(TestFolders::fileBytes(m_dir->filePath(QStringLiteral("notes.txt"))), notes);
    QVERIFY(TestAudio::decodeMp3(mp3).ok);
}

// "Caf\xE9.wav" (a Latin-1 name) decodes to "Caf\uFFFD.wav", the name of
// another WAV beside it: the argument is refused by its bytes, and the other
// file is neither encoded nor deleted.
void TestEncodeCommandLine::nameNotUtf8IsRefusedByItsBytes()
{
    const QString decoy = tone(QStringLiteral("Caf\uFFFD.wav"), 0.5);
    QVERIFY(!decoy.isEmpty());
    // The Latin-1 file gets the decoy's exact bytes, so only the names tell the two apart.
    const QByteArray decoyBytes = TestFolders::fileBytes(decoy);
    const TestFolders::RawNamedFile latin1(m_dir->path(), "Caf\xE9.wav", decoyBytes);
    // The decoded path of the Latin-1 file equals the decoy's path, which shows that the two names
    // collide once decoded.
    QCOMPARE(latin1.path(), decoy);

    // encodedPath() goes in as bytes through runArgv, so the argument keeps its original byte.
    const Result result = encodeArgv({"--delete-after", latin1.encodedPath()});
    QCOMPARE(result.status, int(EncodeCommandLine::NotAllEncoded));
    QCOMPARE(result.out, QString());
    // The message shows the bad byte escaped as \xE9 rather than decoded, and gives the folder as
    // the test's own path.
    QCOMPARE(result.err,
             QStringLiteral("failed: %1/Caf\\xE9.wav: its name is not valid UTF-8; rename it to encode it\n")
                 .arg(m_dir->path()));
    QVERIFY(latin1.exists());
    QCOMPARE(TestFolders::fileBytes(decoy), decoyBytes);
    // No MP3 is made for either file.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("Caf\uFFFD.mp3"))));
}

void TestEncodeCommandLine::keptInputIsNamed()
{
    // Two seconds of audio where the header declares one: the MP3 holds the
    // declared second, so delete-after keeps the input and says why.
    const QByteArray oneSecond = TestAudio::toneBytes(44100, 2, 1.0, 440.0);
    const QString input = m_dir->filePath(QStringLiteral("longer.wav"));
    // A RIFF file built chunk by chunk: a PCM format chunk for 16-bit stereo at 44.1 kHz, then a
    // data chunk whose declared size covers one second while two seconds of samples follow it.
    QVERIFY(TestAudio::ChunkFile::riff()
                .chunk("fmt ", TestAudio::waveFormat(TestAudio::WaveFormatPcm, 2, 44100, 16))
                .rawChunk("data", quint32(oneSecond.size()), oneSecond + oneSecond)
                .write(input));

    const Result result = encode({"--delete-after", input});
    // A kept input is not a failure: the status stays AllEncoded and the track is reported as
    // encoded, while the reason goes to the error stream after "kept: ".
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    QVERIFY(result.out.startsWith(QStringLiteral("encoded: ") + input));
    QVERIFY2(result.err.startsWith(QStringLiteral("kept: ") + input + QStringLiteral(": its data chunk declares ")),
             qPrintable(result.err));
    QVERIFY(QFile::exists(input));
}

void TestEncodeCommandLine::deletedInputsGoToTheTrash_data()
{
    // Each row gives the options, the stored Delete Permanently choice and whether the private
    // Trash works, then where the input should end up and how the done line ends.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("storedPermanently"); // "Delete Permanently (No Trash)" stored checked
    QTest::addColumn<bool>("trashUsable");
    QTest::addColumn<QString>("went");    // "Trash", "deleted" or "kept"
    QTest::addColumn<QString>("summary"); // how the done line goes on after "in N s"

    const QStringList del{"--delete-after"};
    // --delete-after with nothing else moves the input to the Trash.
    QTest::newRow("to the Trash") << del << false << true << "Trash"
                                  << ", 1 moved to the Trash";
    QTest::newRow("--no-trash") << del + QStringList{"--no-trash"} << false << true << "deleted"
                                << ", 1 deleted";
    // The stored choice deletes for good, unless --trash overrides it as in the next row.
    QTest::newRow("stored Delete Permanently") << del << true << true << "deleted"
                                               << ", 1 deleted";
    QTest::newRow("--trash over the stored choice") << del + QStringList{"--trash"} << true << true << "Trash"
                                                    << ", 1 moved to the Trash";
    // With a broken Trash the input is kept, counted as kept and named on the error stream;
    // --no-trash still deletes it, since it needs no Trash.
    QTest::newRow("no usable Trash") << del << false << false << "kept"
                                     << ", 0 moved to the Trash";
    QTest::newRow("--no-trash without a usable Trash") << del + QStringList{"--no-trash"} << false << false << "deleted"
                                                       << ", 1 deleted";
    // Nothing asked to go: the line is as it always was.
    QTest::newRow("without --delete-after") << QStringList{"--no-trash"} << false << true << "kept" << QString();
}

void TestEncodeCommandLine::deletedInputsGoToTheTrash()
{
    QFETCH(QStringList, options);
    QFETCH(bool, storedPermanently);
    QFETCH(bool, trashUsable);
    QFETCH(QString, went);
    QFETCH(QString, summary);
    const QString input = tone(QStringLiteral("take.wav"), 0.5);
    QVERIFY(!input.isEmpty());
    // breakTrash makes the Trash unusable before the run; the expected message says the Trash's
    // path is not a folder.
    if (!trashUsable)
        QVERIFY(m_home->breakTrash());
    // Stored settings come in as the choices; only deletePermanently is set here.
    EncodeChoices defaults;
    defaults.deletePermanently = storedPermanently;

    // options is this row's fetched copy, so appending the input with << changes only the local
    // list.
    const Result result = encode(options << input, defaults);
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    QCOMPARE(result.out, QStringLiteral("encoded: %1 -> %2\n").arg(input, m_dir->filePath(QStringLiteral("take.mp3"))));
    // The input still exists afterwards exactly when the row says kept.
    QCOMPARE(QFile::exists(input), went == QLatin1String("kept"));
    // The Trash's content is checked only when the Trash is usable.
    if (trashUsable)
        QCOMPARE(m_home->trashedNames(),
                 went == QLatin1String("Trash") ? QStringList{QStringLiteral("take.wav")} : QStringList());
    // Only the broken-Trash row without --no-trash keeps its input and says why.
    const bool keptWithReason = !trashUsable && went == QLatin1String("kept");
    QCOMPARE(result.err, keptWithReason ? QStringLiteral("kept: %1: it could not be moved to the Trash: %2 is not a "
                                                         "folder\n")
                                              .arg(input, m_home->trash())
                                        : QString());
    // For the broken Trash the line reads like "done: 1 encoded, 0 skipped, 1 kept, 0 failed in
    // 0.4 s, 0 moved to the Trash". The row's tail is escaped so its dots and commas match
    // literally, and an empty tail makes the line end right after "s".
    const QRegularExpression line(QStringLiteral("^done: 1 encoded, 0 skipped, %1 kept, 0 failed in [0-9.]+ s%2$")
                                      .arg(keptWithReason ? 1 : 0)
                                      .arg(QRegularExpression::escape(summary)));
    QVERIFY2(line.match(result.summary).hasMatch(), qPrintable(result.summary));
}

void TestEncodeCommandLine::missingLibraryGivesStatus1()
{
    const QString input = tone(QStringLiteral("a.wav"), 0.5);
    QVERIFY(!input.isEmpty());
    // An empty folder is given as the library location, so the encoder library cannot be loaded
    // from it.
    QTemporaryDir noLibrary;
    QVERIFY(noLibrary.isValid());
    const Result result = encode({input}, {}, noLibrary.path());
    QCOMPARE(result.status, int(EncodeCommandLine::NotAllEncoded));
    // The load error names the folder it looked in.
    QVERIFY2(result.err.contains(QStringLiteral("Unable to load BLade DLL :") + noLibrary.path()),
             qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
    // Nothing is encoded: the input stays and no MP3 is made.
    QVERIFY(QFile::exists(input));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("a.mp3"))));
}

void TestEncodeCommandLine::storedSettingsAreTheDefaults()
{
    // storedDefaults reads its settings from under XDG_CONFIG_HOME, here pointed at the test
    // folder. The guard restores the old value when the test returns, including on a failed check.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_dir->path().toLocal8Bit());
    auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", oldConfig); });

    // Nothing stored: the window's own defaults.
    EncodeChoices defaults = EncodeCommandLine::storedDefaults();
    // With nothing stored, boQuitAfter is the only blade option set.
    QCOMPARE(defaults.bladeOptions.bits(), BladeOptionSet{boQuitAfter}.bits());
    QVERIFY(!defaults.deletePermanently);
    QCOMPARE(defaults.bitRate, 128);
    QCOMPARE(defaults.encodeAtOnce, QueueDriver::defaultEncodeAtOnce());

    // The main settings section as the window stores it: check boxes as
    // "True"/"False" in any letter case, anything else ignored.
    const QString folder = m_dir->filePath(QStringLiteral("marlisk/registry"));
    QVERIFY(QDir().mkpath(folder));
    QFile ini(folder + QStringLiteral("/SoftwareOstrafin.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Mono, DeleteAfter and DeletePermanently use True spellings in various cases, one of them
    // after a leading space, and all three count. The CRC flag's "1" is not a True spelling and is
    // ignored, and QuitBladeAfter set to False clears the option that is on by default.
    ini.write("[Marlisk]\n"
              "cbxOptionMono_Checked=true\n"
              "cbxOptionDeleteAfter_Checked= True\n"
              "cbxOptionDeletePermanently_Checked=TRUE\n"
              "cbxFlagSetCRC_Checked=1\n"
              "cbxOptionQuitBladeAfter_Checked=False\n"
              "cbxMP3BitRate_Text=192\n"
              "spnedtEncodeAtOnce_Value=1\n");
    ini.close();
    defaults = EncodeCommandLine::storedDefaults();
    QCOMPARE(defaults.bladeOptions.bits(), (BladeOptionSet{boMono, boDeleteAfter}.bits()));
    QVERIFY(defaults.deletePermanently);
    QCOMPARE(defaults.bitRate, 192);
    // The bit rate and the jobs count are read as numbers from their text.
    QCOMPARE(defaults.encodeAtOnce, 1);

    // An option overrides the stored value.
    const QString input = tone(QStringLiteral("a.wav"), 0.5);
    QVERIFY(!input.isEmpty());
    // --no-delete-after overrides the stored DeleteAfter, so the input stays, while the stored
    // mono and 192 kbit/s still shape the MP3.
    const Result result = encode({"--no-delete-after", input}, defaults);
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    QVERIFY(QFile::exists(input));
    const TestAudio::Mp3Info mp3 = TestAudio::decodeMp3(m_dir->filePath(QStringLiteral("a.mp3")));
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.channels, 1);
    QCOMPARE(mp3.bitrate, 192);
}

void TestEncodeCommandLine::qualityOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("infoTag"); // "Xing": ABR or VBR; "Info": constant bit rate
    QTest::addColumn<int>("bitRate");     // of the first frame, for a constant bit rate
    QTest::addColumn<bool>("replayGain");

    // Stored: VBR -V 4.5 with ReplayGain (see below).
    QTest::newRow("the stored choice") << QStringList() << "Xing" << 0 << true;
    QTest::newRow("-b chooses a constant bit rate") << QStringList{"-b", "192"} << "Info" << 192 << true;
    // --no-replaygain turns off the stored ReplayGain.
    QTest::newRow("--abr") << QStringList{"--abr", "160", "--no-replaygain"} << "Xing" << 0 << false;
    // -V accepts a fraction.
    QTest::newRow("-V with a fraction") << QStringList{"-V", "0.5"} << "Xing" << 0 << true;
}

// -b, -V and --abr choose the mode over the stored one, and --replaygain's
// gain reaches the MP3's tags.
void TestEncodeCommandLine::qualityOptions()
{
    QFETCH(QStringList, options);
    QFETCH(QString, infoTag);
    QFETCH(int, bitRate);
    QFETCH(bool, replayGain);
    // Stored settings are handled as in storedSettingsAreTheDefaults: XDG_CONFIG_HOME points at
    // the test folder until the guard restores it.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_dir->path().toLocal8Bit());
    auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", oldConfig); });
    const QString folder = m_dir->filePath(QStringLiteral("marlisk/registry"));
    QVERIFY(QDir().mkpath(folder));
    QFile ini(folder + QStringLiteral("/SoftwareOstrafin.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Mode index 2 is read as VBR, as the checks below confirm, together with quality 4.5, an ABR
    // rate of 224 and ReplayGain on.
    ini.write("[Marlisk]\n"
              "cbxQualityMode_CurrentIndex=2\n"
              "spnedtVbrQuality_Value=4.5\n"
              "spnedtAbrBitRate_Value=224\n"
              "cbxReplayGain_Checked=True\n");
    ini.close();
    const EncodeChoices defaults = EncodeCommandLine::storedDefaults();
    QCOMPARE(int(defaults.quality.mode), int(EncodeQuality::Vbr));
    QCOMPARE(defaults.quality.vbrQuality, 4.5);
    QCOMPARE(int(defaults.quality.abrBitRate), 224);
    QVERIFY(defaults.quality.replayGain);

    const QString input = tone(QStringLiteral("a.wav"), 1.0);
    QVERIFY(!input.isEmpty());
    const Result result = encode(options + QStringList{input}, defaults);
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
    const QString mp3 = m_dir->filePath(QStringLiteral("a.mp3"));
    QFile file(mp3);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("ID3")); // every MP3 carries the record of its input
    QCOMPARE(bytes.contains("REPLAYGAIN_TRACK_GAIN"), replayGain);
    // The info frame's tag must be found before the first "LAME" in the bytes, and "LAME" must be
    // present, because indexOf gives -1 when it is absent.
    const qsizetype audio = bytes.indexOf(infoTag.toLatin1());
    QVERIFY2(audio > 0 && audio < bytes.indexOf("LAME"), "no info frame of that kind");
    const TestAudio::Mp3Info info = TestAudio::decodeMp3(mp3);
    QVERIFY2(info.ok, qPrintable(info.error));
    // One second at 44.1 kHz must decode to exactly 44100 frames in every mode.
    QCOMPARE(info.frames(), qint64(44100));
    // Only the constant-bit-rate row checks the bit rate of the frames.
    if (bitRate)
        QCOMPARE(info.bitrate, bitRate);
}

void TestEncodeCommandLine::runsWithoutADisplay()
{
    const QString a = tone(QStringLiteral("a.wav"), 1.0);
    const QString b = tone(QStringLiteral("b.wav"), 1.0);
    QVERIFY(!a.isEmpty() && !b.isEmpty());

    // The program itself, with no display of any kind and no stored settings.
    QProcess process;
    // Removing DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM leaves no display to connect to, so
    // --encode must run without a window system.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/marlisk"),
                  {QStringLiteral("--encode"), QStringLiteral("-j"), QStringLiteral("2"), a, b});
    // At most two minutes for two one-second tracks.
    QVERIFY2(process.waitForFinished(120000), qPrintable(process.errorString()));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Exit code 0 is success; if it is anything else, the program's error output is shown.
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    // Two lines on standard output, one for each MP3.
    QCOMPARE(process.readAllStandardOutput().count('\n'), 2);
    for (const char *mp3 : {"a.mp3", "b.mp3"})
        QVERIFY(TestAudio::decodeMp3(m_dir->filePath(QString::fromLatin1(mp3))).ok);

    // Bad options: status 2 from the program too.
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/marlisk"),
                  {QStringLiteral("--encode"), QStringLiteral("--no-such-option"), a});
    QVERIFY(process.waitForFinished(120000));
    // The same QProcess is started again; the unknown option ends the run with BadUsage, as the
    // in-process badOptions test expects.
    QCOMPARE(process.exitCode(), int(EncodeCommandLine::BadUsage));
}

void TestEncodeCommandLine::progressOnATerminal()
{
    const QString a = tone(QStringLiteral("a.wav"), 1.0);
    const QString b = tone(QStringLiteral("b.wav"), 1.0);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    // terminal set to true turns on the progress line on the error stream.
    const Result result = encode({"-j", "2", a, b}, {}, QString(), true);
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    // The progress line is rewritten in place and cleared before each
    // track's line and at the end, so only the tracks' lines remain.
    QVERIFY2(result.err.contains(QStringLiteral("\r\033[K[")), qPrintable(result.err));
    // The progress line counts tracks out of the two given.
    QVERIFY2(result.err.contains(QStringLiteral("/2 tracks")), qPrintable(result.err));
    QVERIFY(result.err.endsWith(QStringLiteral("\r\033[K")));
    QCOMPARE(result.out.count(QLatin1Char('\n')), 2);
}

void TestEncodeCommandLine::stopSignalKeepsUnfinishedInputs()
{
    QStringList inputs;
    for (const char *name : {"1.wav", "2.wav", "3.wav"}) {
        // Thirty seconds each, so the later tracks are still encoding or waiting when the signal
        // arrives.
        inputs << tone(QString::fromLatin1(name), 30.0);
        QVERIFY(!inputs.last().isEmpty());
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
    process.setProcessEnvironment(environment);
    // -j 1 encodes one track at a time, so the first output line marks exactly one finished track.
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/marlisk"),
                  QStringList{QStringLiteral("--encode"), QStringLiteral("-j"), QStringLiteral("1"),
                              QStringLiteral("--delete-after")} +
                      inputs);
    // Stopped once the first track is through.
    QVERIFY(process.waitForReadyRead(120000));
    // waitForReadyRead returns at the first output, which must be an encoded line.
    QVERIFY(process.readAllStandardOutput().startsWith("encoded: "));
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // SIGINT is caught: the process exits normally with the Interrupted status instead of being
    // killed by the signal.
    QCOMPARE(process.exitCode(), int(EncodeCommandLine::Interrupted));
    QVERIFY(process.readAllStandardError().contains("marlisk: stopped; "));
    // The first input went once its MP3 was whole; no other input is gone.
    QVERIFY(!QFile::exists(inputs[0]));
    QVERIFY(QFile::exists(inputs[1]));
    QVERIFY(QFile::exists(inputs[2]));
}

void TestEncodeCommandLine::failedBatchFileGivesStatus1_data()
{
    // The rows give a batch file that is absent, one that is present but empty, and one holding
    // only a comment line; each has its own reason.
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing batch file") << false << QByteArray() << "it does not exist";
    QTest::newRow("empty batch file") << true << QByteArray() << "it is empty";
    QTest::newRow("batch file without tracks")
        << true << QByteArray("; no tracks here\n") << "no tracks read from this batch file";
}

void TestEncodeCommandLine::failedBatchFileGivesStatus1()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString input = tone(QStringLiteral("a.wav"), 0.5);
    QVERIFY(!input.isEmpty());
    const QString batch = m_dir->filePath(QStringLiteral("list.mkb"));
    // Only rows whose file exists write it; the missing row leaves no file at that path.
    if (exists) {
        QFile file(batch);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }

    // Every track there is encodes; the batch file's tracks are lost all the same.
    const Result result = encode({input, batch});
    QCOMPARE(result.status, int(EncodeCommandLine::NotAllEncoded));
    const QString mp3 = m_dir->filePath(QStringLiteral("a.mp3"));
    QCOMPARE(result.out, QStringLiteral("encoded: %1 -> %2\n").arg(input, mp3));
    QVERIFY(TestAudio::decodeMp3(mp3).ok);
    // The failure names the batch file itself, for example "failed: .../list.mkb: it is empty".
    QVERIFY2(result.err.contains(QStringLiteral("failed: %1: %2").arg(batch, reason)), qPrintable(result.err));
}

void TestEncodeCommandLine::existingMp3_data()
{
    // a.mp3 is there before the run. line: {input} the input, {dir} the test's folder.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("oldMp3Kept");
    QTest::addColumn<QString>("newMp3"); // empty: none is made
    QTest::addColumn<bool>("inputKept");

    // With --delete-after, a skipped track keeps its input, a renamed one does not.
    QTest::newRow("default") << QStringList{"--delete-after"} << "skipped: {input}: MP3 exists" << true << QString()
                             << true;
    QTest::newRow("skip") << QStringList{"--existing", "skip", "--delete-after"} << "skipped: {input}: MP3 exists"
                          << true << QString() << true;
    // replace writes over a.mp3, so the old bytes are gone and only one MP3 remains.
    QTest::newRow("replace") << QStringList{"--existing", "replace"} << "encoded: {input} -> {dir}/a.mp3" << false
                             << "a.mp3" << true;
    // The equals form --existing=rename also works; the new MP3 is "a (2).mp3" beside the
    // untouched old one, and the input goes because its encode was whole.
    QTest::newRow("rename") << QStringList{"--existing=rename", "--delete-after"}
                            << "encoded: {input} -> {dir}/a (2).mp3" << true << "a (2).mp3" << false;
}

void TestEncodeCommandLine::existingMp3()
{
    QFETCH(QStringList, options);
    QFETCH(QString, line);
    QFETCH(bool, oldMp3Kept);
    QFETCH(QString, newMp3);
    QFETCH(bool, inputKept);
    const QString input = tone(QStringLiteral("a.wav"), 0.5);
    QVERIFY(!input.isEmpty());
    const QString oldMp3 = m_dir->filePath(QStringLiteral("a.mp3"));
    // Three silent frames make an a.mp3 that no encode wrote.
    const QByteArray older = TestAudio::silentMp3Frames(3);
    {
        QFile file(oldMp3);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(older) == older.size());
    }

    const Result result = encode(options + QStringList{input});
    // A skipped track also counts as success.
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    // The row's {input} and {dir} placeholders are filled in with this test's paths.
    line.replace(QStringLiteral("{input}"), input).replace(QStringLiteral("{dir}"), m_dir->path());
    QCOMPARE(result.out, line + QLatin1Char('\n'));
    QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
    // True when the old file's bytes are unchanged.
    QCOMPARE(contents(oldMp3) == older, oldMp3Kept);
    if (!newMp3.isEmpty()) {
        const TestAudio::Mp3Info info = TestAudio::decodeMp3(m_dir->filePath(newMp3));
        QVERIFY2(info.ok, qPrintable(info.error));
    }
    QCOMPARE(QFile::exists(input), inputKept);
    // Only rename leaves two MP3s; skip keeps the old one and replace writes over it, each leaving
    // a single MP3.
    const int mp3s = newMp3.isEmpty() || newMp3 == QLatin1String("a.mp3") ? 1 : 2;
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.mp3")}).size(), mp3s);
}

void TestEncodeCommandLine::unwritableReportStopsTheRun_data()
{
    QTest::addColumn<bool>("readerClosed");
    // Two ways a line cannot be written: a pipe whose reader has closed, and a device that reports
    // a full disk on every write.
    QTest::newRow("pipe without a reader (SIGPIPE)") << true;
    QTest::newRow("full disk (/dev/full)") << false;
}

void TestEncodeCommandLine::unwritableReportStopsTheRun()
{
    QFETCH(bool, readerClosed);
    // The /dev/full row needs that device and is skipped where it does not exist.
    if (!readerClosed && !QFileInfo(QStringLiteral("/dev/full")).exists())
        QSKIP("no /dev/full here");
    // The short track's line cannot be written while the long one encodes.
    const QStringList inputs = {tone(QStringLiteral("short.wav"), 0.2), tone(QStringLiteral("long.wav"), 60.0)};
    for (const QString &input : inputs)
        QVERIFY(!input.isEmpty());

    QProcess process;
    prepareProgram(process, m_dir->path());
    // -1 means no pipe was made; the write end is closed in this process only when one was.
    int pipeEnds[2] = {-1, -1};
    if (readerClosed) {
        // O_CLOEXEC keeps the pipe out of any other program started later, and the read end is
        // closed at once, so the pipe has no reader. In the child, dup2 gives standard output a
        // copy of the write end without close-on-exec, and that copy is what the program writes
        // to.
        QVERIFY(::pipe2(pipeEnds, O_CLOEXEC) == 0);
        ::close(pipeEnds[0]);
        // Standard output is the pipe, with SIGPIPE as a shell leaves it.
        process.setChildProcessModifier([fd = pipeEnds[1]] {
            ::signal(SIGPIPE, SIG_DFL);
            ::dup2(fd, STDOUT_FILENO);
        });
    } else {
        // Every write to /dev/full fails with a full-disk error.
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
    }
    process.setArguments(QStringList{QStringLiteral("--encode"), QStringLiteral("-j"), QStringLiteral("2"),
                                     QStringLiteral("--delete-after")} +
                         inputs);
    // start() takes the program path and environment that prepareProgram set.
    process.start();
    // The parent's write end is closed after start, so the child's standard output is the only
    // writer left on the pipe.
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
    QVERIFY2(process.waitForFinished(120000), qPrintable(process.errorString()));
    // Standard error is read before the exit checks, so a failed check can print it.
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // With SIGPIPE at its default, a write to the closed pipe would end the process by that
    // signal; the checks require a normal exit with ReportNotWritten and a message saying a line
    // could not be written.
    QVERIFY2(process.exitCode() == int(EncodeCommandLine::ReportNotWritten), err.constData());
    QVERIFY2(err.contains("marlisk: stopped: a line could not be written ("), err.constData());
    // Each input is still there unless its MP3 holds all of it; no partial file is left.
    for (const QString &input : inputs) {
        const QString mp3 = m_dir->filePath(QFileInfo(input).completeBaseName() + QStringLiteral(".mp3"));
        // For each input, either it still exists or its MP3 decodes.
        QVERIFY2(QFile::exists(input) || TestAudio::decodeMp3(mp3).ok, qPrintable(input));
    }
    // The long track was stopped: no short MP3 of it stands where a later run
    // would take it for a finished one.
    QVERIFY(QFile::exists(inputs.at(1)));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("long.mp3"))));
    // No .part file, hidden or not, is left in the folder.
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());
}

void TestEncodeCommandLine::stopSignalEndsARowOfRefusals()
{
    // 200,000 tracks naming no input file: each is refused before it starts,
    // one after the other without the event loop running.
    constexpr int Tracks = 200000;
    // A batch file of 200000 sections, each naming a WAV that was never written.
    const QString batch = m_dir->filePath(QStringLiteral("missing.mkb"));
    {
        QByteArray text;
        const QByteArray folder = m_dir->path().toUtf8();
        for (int n = 0; n < Tracks; ++n) {
            const QByteArray number = QByteArray::number(n);
            // Each section is [FILEn] with FullName, the missing file's path, and InputPathName,
            // its folder with a trailing slash.
            text += "[FILE" + number + "]\nFullName=" + folder + "/missing" + number + ".wav\nInputPathName=" + folder +
                    "/\n";
        }
        QFile file(batch);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    }
    QProcess process;
    prepareProgram(process, m_dir->path());
    process.setArguments({QStringLiteral("--encode"), batch});
    // Reading from standard error, where the refusals go, so waitForReadyRead wakes on them.
    process.setReadChannel(QProcess::StandardError);
    process.start();
    // The first refusals are out: the run is in its row of refusals, and the
    // lines not read yet hold it there.
    QVERIFY2(process.waitForReadyRead(120000), qPrintable(process.errorString()));
    QVERIFY(process.readAllStandardError().startsWith("failed: "));
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), int(EncodeCommandLine::Interrupted));
    // None of the 200000 tracks was encoded, and the stop message counts all of them.
    QVERIFY(process.readAllStandardError().contains("marlisk: stopped; 0 of 200000 tracks encoded"));
}

// A music folder as the test makes it: three tracks (two WAV, one AIFF) in
// album folders, a picture, notes, a hidden file and folder, and a link back
// to the top that would loop.
struct Collection
{
    QString root;       // the folder given on the command line
    QStringList inputs; // relative to root, in the collection's order

    // Builds the tree under parent/music and writes the three tones; it returns false at the first
    // step that fails.
    bool make(const QString &parent)
    {
        root = parent + QStringLiteral("/music");
        inputs = {"A/1 first.wav", "A/2 second.aif", "B/sub/3 third.wav"};
        // As used here, entries ending in "/" are folders and "name -> target" is a link. The
        // hidden .hidden.wav and .secret/4.wav must never be encoded, and B/loop must not send the
        // walk round in circles.
        if (!TestFolders::makeTree(
                root, {"A/", "B/sub/", "cover.jpg", "B/notes.txt", ".hidden.wav", ".secret/4.wav", "B/loop -> ."}))
            return false;
        // makeTree's links name paths below its root: "B/loop -> ." is root itself.
        const int formats[] = {WavPcm16, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, WavPcm16};
        // Mono tones of 0.3 s at 44.1 kHz, one per input, each in the format at the same index.
        for (int i = 0; i < 3; ++i) {
            if (!TestAudio::writeTone(root + QLatin1Char('/') + inputs[i], formats[i], 44100, 1, 0.3, 440.0))
                return false;
        }
        // The first track is tagged; the others have no tags at all.
        return TestAudio::appendChunk(
                   root + QStringLiteral("/A/1 first.wav"), "LIST",
                   TestAudio::infoList(
                       {{"INAM", "Morning Raga"}, {"IART", "Field Recorder"}, {"IPRD", "Dawn"}, {"IPRT", "1"}})) &&
               TestAudio::settleFile(root + QStringLiteral("/A/1 first.wav"));
    }
    // The absolute path of input i.
    QString input(int i) const { return root + QLatin1Char('/') + inputs[i]; }
};

void TestEncodeCommandLine::collection_data()
{
    QTest::addColumn<QString>("pattern"); // empty: none
    QTest::addColumn<bool>("outputFolder");
    QTest::addColumn<QStringList>("mp3s"); // for each input in order: below OUT (or music/ without -o)

    // With -o and no pattern, the tree below OUT repeats the input folder's name, music, followed
    // by each input's relative path.
    QTest::newRow("tree below OUT") << QString() << true
                                    << QStringList{"music/A/1 first.mp3", "music/A/2 second.mp3",
                                                   "music/B/sub/3 third.mp3"};
    // Missing tags fall back to Unknown Artist, Unknown Album and Unknown Track, and a missing
    // title to the file's base name; the :02 pads a track number to two digits, as in "01".
    QTest::newRow("pattern below OUT") << "{artist}/{album}/{track:02} - {title}" << true
                                       << QStringList{"Field Recorder/Dawn/01 - Morning Raga.mp3",
                                                      "Unknown Artist/Unknown Album/Unknown Track - 2 second.mp3",
                                                      "Unknown Artist/Unknown Album/Unknown Track - 3 third.mp3"};
    // Every input gets the same name, so the second and third get " (2)" and " (3)" in the
    // collection's order.
    QTest::newRow("one name for all, told apart in order")
        << "{genre}" << true << QStringList{"Unknown Genre.mp3", "Unknown Genre (2).mp3", "Unknown Genre (3).mp3"};
    // Without -o the pattern's names go beside each input, in its own folder.
    QTest::newRow("pattern beside each input")
        << "{artist} - {title}" << false
        << QStringList{"A/Field Recorder - Morning Raga.mp3", "A/Unknown Artist - 2 second.mp3",
                       "B/sub/Unknown Artist - 3 third.mp3"};
}

// The collection's round: a first run encodes the audio below the folder into
// the tree (nothing else reported), a second with --existing update encodes
// nothing, and after an input changes only that one is encoded again.
void TestEncodeCommandLine::collection()
{
    QFETCH(QString, pattern);
    QFETCH(bool, outputFolder);
    QFETCH(QStringList, mp3s);
    Collection music;
    QVERIFY(music.make(m_dir->path()));
    // Without an output folder the MP3s land in the music folder itself, and the expected paths
    // are relative to it.
    const QString out = outputFolder ? m_dir->filePath(QStringLiteral("out")) : music.root;
    QVERIFY(QDir().mkpath(out));
    // All three runs use --existing update, so the later runs can skip MP3s that are up to date.
    QStringList options{"-j", "2", "--existing", "update"};
    if (outputFolder)
        options << "-o" << out;
    if (!pattern.isEmpty())
        options << "--pattern" << pattern;
    // Taken before the first run, to check later that only MP3s were added below music.
    const QStringList before = filesBelow(music.root);

    const Result first = encode(options + QStringList{music.root});
    QCOMPARE(first.status, int(EncodeCommandLine::AllEncoded));
    QVERIFY2(first.err.isEmpty(), qPrintable(first.err));
    QStringList lines;
    for (int i = 0; i < 3; ++i)
        lines << QStringLiteral("encoded: %1 -> %2/%3").arg(music.input(i), out, mp3s[i]);
    QStringList printed = first.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Both lists are sorted, since -j 2 can finish the tracks in either order.
    printed.sort();
    lines.sort();
    QCOMPARE(printed, lines);
    // The picture and the notes are counted as passed over, by extension, while the hidden files
    // and the link add nothing to the count; the time is printed with one decimal.
    QVERIFY2(first.summary.contains(QRegularExpression(
                 QStringLiteral("^done: 3 encoded, 0 skipped, 0 kept, 0 failed in [0-9]+\\.[0-9] s, 2 passed over "
                                "\\(1 \\.jpg, 1 \\.txt\\)$"))),
             qPrintable(first.summary));
    for (const QString &mp3 : mp3s) {
        const TestAudio::Mp3Info info = TestAudio::decodeMp3(out + QLatin1Char('/') + mp3);
        QVERIFY2(info.ok, qPrintable(mp3 + QStringLiteral(": ") + info.error));
    }
    // Nothing else was written: the inputs' folder holds what it held (and
    // the MP3s, when they go beside their inputs).
    QStringList expected = outputFolder ? before : before + mp3s;
    expected.sort();
    QCOMPARE(filesBelow(music.root), expected);

    // Again, with nothing changed: nothing is encoded, and each skip says why.
    const Result again = encode(options + QStringList{music.root});
    QCOMPARE(again.status, int(EncodeCommandLine::AllEncoded));
    // All three inputs are skipped with the same reason, and the first line belongs to the first
    // input in the collection's order.
    QCOMPARE(again.out.count(QStringLiteral(": MP3 is up to date\n")), 3);
    QVERIFY2(again.out.startsWith(QStringLiteral("skipped: %1: MP3 is up to date\n").arg(music.input(0))),
             qPrintable(again.out));
    QVERIFY2(again.summary.startsWith(QStringLiteral("done: 0 encoded, 3 skipped, 0 kept, 0 failed in ")),
             qPrintable(again.summary));

    // The second input changed after its MP3 was made: it alone is encoded.
    {
        QFile changed(music.input(1));
        QVERIFY(changed.open(QIODevice::ReadWrite));
        // setFileTime needs an open file, hence ReadWrite, but nothing is written; moving the time
        // a minute ahead makes the input newer than its MP3 with its content unchanged.
        QVERIFY(changed.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    const Result third = encode(options + QStringList{music.root});
    QCOMPARE(third.status, int(EncodeCommandLine::AllEncoded));
    // The changed input is encoded to the same MP3 path as before, and the summary shows the other
    // two as skipped.
    QVERIFY2(third.out.contains(QStringLiteral("encoded: %1 -> %2/%3\n").arg(music.input(1), out, mp3s[1])),
             qPrintable(third.out));
    QVERIFY2(third.summary.startsWith(QStringLiteral("done: 1 encoded, 2 skipped, ")), qPrintable(third.summary));
}

void TestEncodeCommandLine::dryRunWritesNothing()
{
    Collection music;
    QVERIFY(music.make(m_dir->path()));
    // A text file named like audio: a real run would refuse it, so the dry run says it would.
    QVERIFY(TestFolders::makeTree(music.root, {"B/fake.wav"}));
    {
        QFile fake(music.root + QStringLiteral("/B/fake.wav"));
        QVERIFY(fake.open(QIODevice::WriteOnly) && fake.write("not audio at all\n") > 0);
    }
    const QString out = m_dir->filePath(QStringLiteral("out"));
    // out/music/A is made so that an old MP3 can sit where the run would put 1 first.mp3.
    QVERIFY(QDir().mkpath(out + QStringLiteral("/music/A")));
    // One MP3 is there already.
    const QByteArray older = TestAudio::silentMp3Frames(3);
    {
        QFile file(out + QStringLiteral("/music/A/1 first.mp3"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(older) == older.size());
    }
    const QStringList outBefore = filesBelow(out);
    const QStringList musicBefore = filesBelow(music.root);

    // --delete-after is given too, so the test also shows that a dry run deletes no input.
    const Result result = encode({"--dry-run", "--delete-after", "-o", out, music.root});
    // A predicted failure counts just as a real one does: NotAllEncoded, the status the run itself
    // would give.
    QCOMPARE(result.status, int(EncodeCommandLine::NotAllEncoded));
    // The lines follow the collection's order: 1 first is skipped because its MP3 exists under the
    // default policy, and the other two would be encoded; the hidden files get no line.
    QCOMPARE(result.out, QStringLiteral("would skip: %1: MP3 exists\n"
                                        "would encode: %2 -> %4/music/A/2 second.mp3\n"
                                        "would encode: %3 -> %4/music/B/sub/3 third.mp3\n")
                             .arg(music.input(0), music.input(1), music.input(2), out));
    QCOMPARE(result.err,
             QStringLiteral("would fail: %1/B/fake.wav: it is a plain text document, not audio\n").arg(music.root));
    QVERIFY2(result.summary.startsWith(QStringLiteral("dry run: 2 would be encoded, 1 skipped, 1 failed in ")),
             qPrintable(result.summary));
    // No MP3, no folder (music/B/sub was not made), no input deleted.
    QCOMPARE(filesBelow(out), outBefore);
    // music/B would be needed on the way to B/sub; the dry run makes no folder.
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/music/B")));
    QCOMPARE(filesBelow(music.root), musicBefore);
}

// The shares of --shard K/N over one tree: each input in exactly one.
void TestEncodeCommandLine::dryRunIsTheRun_data()
{
    // One row for each --existing policy.
    QTest::addColumn<QString>("policy");
    QTest::newRow("skip") << "skip";
    QTest::newRow("replace") << "replace";
    QTest::newRow("rename") << "rename";
    QTest::newRow("update") << "update";
}

void TestEncodeCommandLine::dryRunIsTheRun()
{
    QFETCH(QString, policy);
    // A folder with an MP3 of ours from an earlier run, another program's
    // MP3, a WAV and a folder under MP3 names, two inputs whose MP3 names
    // differ only in case, and a text file named like audio.
    const QString root = m_dir->filePath(QStringLiteral("music"));
    // w.mp3 is made as a folder, where w.wav's MP3 would go.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/w.mp3")));
    // Song.wav and song.aiff give MP3 names that differ only in letter case.
    for (const char *name : {"ours.wav", "foreign.wav", "wav.wav", "w.wav", "Song.wav", "new.wav"})
        QVERIFY(TestAudio::writeTone(root + QLatin1Char('/') + QLatin1String(name), WavPcm16, 44100, 2, 0.3, 440.0));
    QVERIFY(TestAudio::writeTone(root + QStringLiteral("/song.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, 0.3,
                                 440.0));
    // ours.wav is encoded first, so ours.mp3 carries the record this program writes.
    QCOMPARE(encode({root + QStringLiteral("/ours.wav")}).status, int(EncodeCommandLine::AllEncoded));
    {
        QFile foreign(root + QStringLiteral("/foreign.mp3"));
        QVERIFY(foreign.open(QIODevice::WriteOnly) && foreign.write(TestAudio::silentMp3Frames(3)) > 0);
        foreign.close();
        QVERIFY(TestAudio::settleFile(foreign.fileName(), 3600));
        // wav.mp3 is a WAV under an MP3 name, written by no encode.
        QVERIFY(QFile::copy(root + QStringLiteral("/new.wav"), root + QStringLiteral("/wav.mp3")));
        // notes.wav is text with an audio extension.
        QFile text(root + QStringLiteral("/notes.wav"));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not audio\n") > 0);
    }
    // Audio the encode cannot take: three channels, a header and no samples.
    QVERIFY(TestAudio::writeTone(root + QStringLiteral("/three.wav"), WavPcm16, 44100, 3, 0.2, 440.0));
    QVERIFY(TestAudio::writeSamples(root + QStringLiteral("/empty.wav"), WavPcm16, 44100, 2, std::vector<qint16>()));

    // The dry run's lines, then the run's, each as what happens to which input.
    const auto outcomes = [](const Result &result, bool dry) {
        // Output and error are joined and sorted, and the dry run's "would" prefixes are rewritten
        // to the run's, so the two runs compare as one outcome per input.
        QStringList lines = (result.out + result.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &line : lines) {
            if (dry)
                line.replace(QStringLiteral("would encode: "), QStringLiteral("encoded: "))
                    .replace(QStringLiteral("would skip: "), QStringLiteral("skipped: "))
                    .replace(QStringLiteral("would fail: "), QStringLiteral("failed: "));
        }
        lines.sort();
        return lines;
    };
    // -j 1 runs one encode at a time; the same options serve both runs, the dry run only adding
    // --dry-run in front.
    const QStringList options = {"-j", "1", "--existing", policy, root};
    const QStringList before = filesBelow(root);
    const Result dry = encode(QStringList{"--dry-run"} + options);
    // The dry run must leave the folder as it was before the real run starts.
    QCOMPARE(filesBelow(root), before);
    const Result run = encode(options);
    QCOMPARE(outcomes(dry, true), outcomes(run, false));
    // The dry run also predicts the exit status.
    QCOMPARE(dry.status, run.status);
    // The cases differ in what they do, so the comparison is not of nothing.
    QVERIFY2(run.err.contains(QStringLiteral("failed: %1/notes.wav").arg(root)), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("failed: %1/three.wav: it has 3 channels;").arg(root)),
             qPrintable(run.err));
    // Under every policy except rename, the folder named w.mp3 must be reported; the check is
    // waived for rename.
    QVERIFY2(run.err.contains(QStringLiteral("%1/w.mp3 is a folder").arg(root)) || policy == QLatin1String("rename"),
             qPrintable(run.err));
    // new.wav has no MP3 yet, so every policy encodes it.
    QVERIFY2(run.out.contains(QStringLiteral("encoded: %1/new.wav -> %1/new.mp3").arg(root)), qPrintable(run.out));
}

void TestEncodeCommandLine::dryRunAndRunAgreeOnFolders()
{
    // The pattern puts the MP3 in out/Band, where a file stands: no folder
    // can be made there, which the dry run says just as the run finds it.
    const QString input = tone(QStringLiteral("a.wav"), 0.3);
    QVERIFY(!input.isEmpty());
    // ARTIST and TITLE tags make the pattern name the MP3 out/Band/Song.mp3.
    QVERIFY(TestAudio::writeTags(input, {{QStringLiteral("ARTIST"), QStringLiteral("Band")},
                                         {QStringLiteral("TITLE"), QStringLiteral("Song")}}));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    {
        QFile file(out + QStringLiteral("/Band"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("a file, not a folder") > 0);
    }
    // Both runs use the same options, the dry run only adding --dry-run.
    const QStringList options = {"-o", out, "--pattern", "{artist}/{title}", input};
    const Result dry = encode(QStringList{"--dry-run"} + options);
    const Result run = encode(options);
    // Both runs give the same message; only the prefix differs.
    const QString message =
        QStringLiteral("%1: the folder %2/Band cannot be made: %2/Band is not a folder\n").arg(input, out);
    QCOMPARE(dry.err, QStringLiteral("would fail: ") + message);
    QCOMPARE(run.err, QStringLiteral("failed: ") + message);
    QCOMPARE(dry.status, int(EncodeCommandLine::NotAllEncoded));
    QCOMPARE(run.status, int(EncodeCommandLine::NotAllEncoded));
}

void TestEncodeCommandLine::recordDecidesWhatIsReplaced()
{
    const QString wav = tone(QStringLiteral("song.wav"), 0.4);
    QVERIFY(!wav.isEmpty());
    const QString mp3 = m_dir->filePath(QStringLiteral("song.mp3"));
    QCOMPARE(encode({wav}).status, int(EncodeCommandLine::AllEncoded));
    // readMp3TagFacts finds the record each MP3 gets: the input's file name without its folder,
    // the input's size, and the partial and deleteAfter flags.
    const std::optional<Mp3InputRecord> record = readMp3TagFacts(mp3).record;
    QVERIFY(record);
    QCOMPARE(record->input, QStringLiteral("song.wav"));
    QCOMPARE(record->size, QFileInfo(wav).size());
    // A whole encode without --delete-after sets neither flag.
    QVERIFY(!record->partial && !record->deleteAfter);

    // Unchanged input: up to date, even when the MP3's own time reads older
    // than its input's (a copy on a FAT stick, a clock set back).
    QVERIFY(TestAudio::settleFile(mp3, 7200));
    // The record decides what is up to date, so the skip holds even though the MP3's time reads
    // older than its input's.
    Result result = encode({"--existing", "update", wav});
    QCOMPARE(result.out, QStringLiteral("skipped: %1: MP3 is up to date\n").arg(wav));
    // A changed input is encoded again.
    QVERIFY(TestAudio::writeTone(wav, WavPcm16, 44100, 2, 0.6, 440.0));
    // The new 0.6 s tone differs in size from the recorded 0.4 s one, so update encodes it again.
    result = encode({"--existing", "update", wav});
    QCOMPARE(result.out, QStringLiteral("encoded: %1 -> %2\n").arg(wav, mp3));

    // song.wav goes (as delete-after would take it); song.aiff asks for its
    // MP3's name. That MP3 is now song.wav's only copy: never replaced.
    const QByteArray wavMp3 = contents(mp3);
    // With song.wav removed, song.mp3 is the only copy of its audio.
    QVERIFY(QFile::remove(wav));
    const QString aiff = m_dir->filePath(QStringLiteral("song.aiff"));
    QVERIFY(TestAudio::writeTone(aiff, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, 0.3, 440.0));
    // Both update and replace refuse to write over an MP3 recorded for another input that is gone.
    for (const char *policy : {"update", "replace"}) {
        result = encode({"--existing", QString::fromLatin1(policy), aiff});
        QCOMPARE(result.status, int(EncodeCommandLine::NotAllEncoded));
        // The line names the input once.
        QCOMPARE(result.err,
                 QStringLiteral("failed: %1: %2 is the MP3 of song.wav, and is not replaced\n").arg(aiff, mp3));
        QCOMPARE(contents(mp3), wavMp3);
    }
    // rename avoids the clash: song.aiff gets song (2).mp3, and song.mp3 stays byte for byte.
    result = encode({"--existing", "rename", aiff});
    QCOMPARE(result.out,
             QStringLiteral("encoded: %1 -> %2\n").arg(aiff, m_dir->filePath(QStringLiteral("song (2).mp3"))));
    QCOMPARE(contents(mp3), wavMp3);
}

void TestEncodeCommandLine::twoUpdatesAtOnceLoseNothing()
{
    // Two processes run the same update with delete-after over one folder of
    // tagged FLACs at the same time. Whichever takes an input first, no input
    // goes without a whole, tagged MP3 of it, and no tagged MP3 is replaced
    // by an untagged one.
    const QString root = m_dir->filePath(QStringLiteral("music"));
    QVERIFY(QDir().mkpath(root));
    QStringList inputs;
    for (int i = 0; i < 6; ++i) {
        const QString input = root + QStringLiteral("/%1.flac").arg(i);
        // Six FLACs of different lengths, 1.5 s to 2.5 s in steps of 0.2 s, each with its own
        // title.
        QVERIFY(TestAudio::writeTone(input, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 1.5 + 0.2 * i, 440.0));
        QVERIFY(TestAudio::writeTags(input, {{QStringLiteral("TITLE"), QStringLiteral("Title %1").arg(i)}}));
        inputs << input;
    }
    QProcess first, second;
    for (QProcess *process : {&first, &second}) {
        prepareProgram(*process, m_dir->path());
        QProcessEnvironment environment = process->processEnvironment();
        // Both processes get the same XDG_DATA_HOME and HOME below the test folder.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("HOME"), m_dir->path());
        process->setProcessEnvironment(environment);
        process->setArguments({"--encode", "-j", "2", "--existing", "update", "--delete-after", root});
    }
    // Both are started before either is waited for, so their runs overlap.
    first.start();
    second.start();
    for (QProcess *process : {&first, &second}) {
        QVERIFY2(process->waitForFinished(180000), qPrintable(process->errorString()));
        // Status 0 or 1 is accepted from each process; any other status fails and shows that
        // process's error output.
        QVERIFY2(process->exitCode() == 0 || process->exitCode() == 1, process->readAllStandardError().constData());
    }
    for (int i = 0; i < inputs.size(); ++i) {
        const QString mp3 = root + QStringLiteral("/%1.mp3").arg(i);
        const TestAudio::Mp3Info info = TestAudio::decodeMp3(mp3);
        QVERIFY2(info.ok, qPrintable(mp3 + QStringLiteral(": ") + info.error));
        // Each MP3 holds exactly its input's frames; for input 2 that is 1.9 s × 44100 = 83790.
        QCOMPARE(info.frames(), qint64(std::lround((1.5 + 0.2 * i) * 44100)));
        const Mp3TagFacts tags = readMp3TagFacts(mp3);
        // Each MP3 must carry a record that is not partial, and its input's title text.
        QVERIFY(tags.record && !tags.record->partial);
        QVERIFY2(contents(mp3).contains(QStringLiteral("Title %1").arg(i).toUtf8()), qPrintable(mp3));
    }
    // Neither process leaves a .part file behind.
    QCOMPARE(QDir(root).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());
}

void TestEncodeCommandLine::decodeStoppedShortFailsAndIsDoneAgain()
{
    // A FLAC cut in two: its decoder stops half way.
    const QString flac = m_dir->filePath(QStringLiteral("cut.flac"));
    QVERIFY(TestAudio::writeTone(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 2.0, 440.0));
    {
        QFile file(flac);
        // Halving the file's size cuts the FLAC in the middle of its stream.
        QVERIFY(file.resize(file.size() / 2));
    }
    QVERIFY(TestAudio::settleFile(flac));
    const QString mp3 = m_dir->filePath(QStringLiteral("cut.mp3"));
    // skip runs first, with no MP3 there yet; update then finds the partial MP3, does the track
    // again and fails the same way.
    for (const char *policy : {"skip", "update"}) {
        const Result result = encode({"--existing", QString::fromLatin1(policy), "--delete-after", flac});
        // A failure that says where, never "encoded:", and the input stays.
        QCOMPARE(result.status, int(EncodeCommandLine::NotAllEncoded));
        // No encoded line is printed at all.
        QCOMPARE(result.out, QString());
        QVERIFY2(result.err.startsWith(
                     QStringLiteral("failed: %1: not encoded whole: decoding stopped at frame ").arg(flac)),
                 qPrintable(result.err));
        QVERIFY(QFile::exists(flac));
        // The MP3 of what was decoded says it is partial, so update does it again.
        const Mp3TagFacts tags = readMp3TagFacts(mp3);
        QVERIFY(tags.record && tags.record->partial);
    }
}

void TestEncodeCommandLine::sharesSplitTheCollection()
{
    Collection music;
    QVERIFY(music.make(m_dir->path()));
    // Two more folders with nine small tones: odd numbers go in C and even ones in D.
    QVERIFY(TestFolders::makeTree(music.root, {"C/", "D/"}));
    for (int i = 0; i < 9; ++i) {
        const QString extra = QStringLiteral("%1/%2.wav").arg(i % 2 ? "C" : "D").arg(i);
        // 8 kHz mono tones of 0.05 s keep the extra inputs small.
        QVERIFY(TestAudio::writeTone(music.root + QLatin1Char('/') + extra, WavPcm16, 8000, 1, 0.05, 440.0));
        music.inputs << extra;
    }
    QStringList taken;
    for (int k = 1; k <= 3; ++k) {
        // Dry runs of shares 1/3, 2/3 and 3/3; every line they print must be a would-encode line.
        const Result share = encode({"--dry-run", "--shard", QStringLiteral("%1/3").arg(k), music.root});
        QCOMPARE(share.status, int(EncodeCommandLine::AllEncoded));
        for (const QString &line : share.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QVERIFY2(line.startsWith(QLatin1String("would encode: ")), qPrintable(line));
            // 14 is the length of "would encode: "; the input path is the part before " -> ".
            taken << line.mid(14).section(QStringLiteral(" -> "), 0, 0);
        }
    }
    QStringList all;
    for (int i = 0; i < music.inputs.size(); ++i)
        all << music.input(i);
    taken.sort();
    all.sort();
    // The three shares together list each of the 12 inputs once: the sorted lists are equal only
    // when none is missing or repeated.
    QCOMPARE(taken, all);
}

void TestEncodeCommandLine::passedOverFilesAreCounted()
{
    // A folder of files whose names are not those of audio the encoder reads
    // ends with a count of them by kind, and -v names each; none is a failure.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("lib/sub")));
    // Two .m4a files, a .wv and a README, each holding plain text.
    for (const char *name : {"lib/a.m4a", "lib/sub/b.m4a", "lib/c.wv", "lib/README"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not audio the encoder reads");
    }
    const QString lib = dir.filePath(QStringLiteral("lib"));
    // Passed-over files print nothing and fail nothing: the status is AllEncoded and both streams
    // are empty apart from the summary.
    Result result = encode({lib});
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err, QString());
    QVERIFY2(result.summary.startsWith(QStringLiteral("done: 0 encoded, 0 skipped, 0 kept, 0 failed in ")),
             qPrintable(result.summary));
    // Counted by extension, with README under no extension: 2 + 1 + 1 = 4.
    QVERIFY2(result.summary.endsWith(QStringLiteral(" s, 4 passed over (2 .m4a, 1 .wv, 1 no extension)")),
             qPrintable(result.summary));

    // -v names each passed-over file on the error stream, in a dry run as well.
    result = encode({"-v", "--dry-run", lib});
    QVERIFY2(result.err.contains(QStringLiteral("passed over: %1/sub/b.m4a\n").arg(lib)), qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("passed over: %1/README\n").arg(lib)), qPrintable(result.err));
    QVERIFY2(result.summary.contains(QStringLiteral(" s, 4 passed over (")), qPrintable(result.summary));
}

void TestEncodeCommandLine::pruneKeepsAMirror()
{
    // A mirror of music/ in out/, then: an input gone, a folder of inputs
    // gone, an input whose MP3 name a new input (another format) takes, and
    // another program's MP3 in the mirror.
    const QString root = m_dir->filePath(QStringLiteral("music"));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    for (const char *name : {"A/1.wav", "A/2.wav", "B/3.wav", "A/gone.wav"}) {
        const QString path = root + QLatin1Char('/') + QLatin1String(name);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(TestAudio::writeTone(path, WavPcm16, 44100, 1, 0.2, 440.0));
    }
    // Every run uses the same options: mirror into out with update and prune.
    const QStringList options = {"-o", out, "--existing", "update", "--prune", root};
    const Result first = encode(options);
    QCOMPARE(first.status, int(EncodeCommandLine::AllEncoded));
    // The first run has nothing to remove.
    QVERIFY2(first.summary.contains(QStringLiteral(", 0 removed")), qPrintable(first.summary));
    {
        // foreign.mp3 holds no record, so prune must leave it in place.
        QFile foreign(out + QStringLiteral("/music/A/foreign.mp3"));
        QVERIFY(foreign.open(QIODevice::WriteOnly) && foreign.write(TestAudio::silentMp3Frames(3)) > 0);
    }
    QVERIFY(QFile::remove(root + QStringLiteral("/A/gone.wav")));
    QVERIFY(QDir(root + QStringLiteral("/B")).removeRecursively());
    QVERIFY(QFile::remove(root + QStringLiteral("/A/1.wav")));
    // 1.flac takes the place of 1.wav and claims the same MP3 name, 1.mp3.
    QVERIFY(TestAudio::writeTone(root + QStringLiteral("/A/1.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 0.2,
                                 330.0));

    // Works like the helper in dryRunIsTheRun, with remove lines as well.
    const auto lines = [](const Result &result, bool dry) {
        QString text = result.out + result.err;
        if (dry)
            text.replace(QStringLiteral("would remove: "), QStringLiteral("removed: "))
                .replace(QStringLiteral("would encode: "), QStringLiteral("encoded: "))
                .replace(QStringLiteral("would skip: "), QStringLiteral("skipped: "));
        QStringList list = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        list.sort();
        return list;
    };
    // Taken over the whole test folder, inputs and mirror alike, so the dry run is shown to write
    // nothing there.
    const QStringList before = filesBelow(m_dir->path());
    const Result dry = encode(QStringList{"--dry-run"} + options);
    QCOMPARE(filesBelow(m_dir->path()), before);
    const Result run = encode(options);
    QCOMPARE(lines(dry, true), lines(run, false));
    QCOMPARE(run.status, int(EncodeCommandLine::AllEncoded));
    // 1.mp3 shows up twice: removed as the MP3 of the gone 1.wav, and encoded anew from 1.flac.
    // gone.mp3 and B's 3.mp3 are removed, and 2.wav is skipped as up to date.
    QCOMPARE(lines(run, false), (QStringList{QStringLiteral("encoded: %1/A/1.flac -> %2/music/A/1.mp3").arg(root, out),
                                             QStringLiteral("removed: %1/music/A/1.mp3").arg(out),
                                             QStringLiteral("removed: %1/music/A/gone.mp3").arg(out),
                                             QStringLiteral("removed: %1/music/B/3.mp3").arg(out),
                                             QStringLiteral("skipped: %1/A/2.wav: MP3 is up to date").arg(root)}));
    QVERIFY2(run.summary.contains(QStringLiteral(", 3 removed")), qPrintable(run.summary));
    QVERIFY2(dry.summary.contains(QStringLiteral(", 3 would be removed")), qPrintable(dry.summary));
    // Afterwards out holds 1.mp3, 2.mp3 and the foreign MP3, and the emptied B folder is gone as
    // well.
    QCOMPARE(filesBelow(out), (QStringList{QStringLiteral("music/A/1.mp3"), QStringLiteral("music/A/2.mp3"),
                                           QStringLiteral("music/A/foreign.mp3")}));
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/music/B")));
    // The removed MP3s went to the Trash, where they can be taken back.
    QVERIFY2(m_home->trashedNames().contains(QStringLiteral("gone.mp3")),
             qPrintable(m_home->trashedNames().join(", ")));

    // -v says why the other program's MP3 stays.
    const Result verbose = encode(QStringList{"-v"} + options);
    // -v explains why the foreign MP3 stays: it holds no record.
    QVERIFY2(verbose.err.contains(QStringLiteral("not removed: %1/music/A/foreign.mp3: holds no record").arg(out)),
             qPrintable(verbose.err));
}

void TestEncodeCommandLine::copiesTheCollectionsMp3s()
{
    // A collection with MP3s of its own: each is copied byte for byte, with
    // its time, into the tree; one whose name an encode of the run took is
    // not; a second update run finds the copies up to date.
    const QString root = m_dir->filePath(QStringLiteral("music"));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(TestAudio::writeTone(root + QStringLiteral("/song.wav"), WavPcm16, 44100, 1, 0.2, 440.0));
    // Three MP3s: b.mp3, one in sub with an upper-case extension, and song.mp3, whose name
    // song.wav's encode also takes.
    for (const char *name : {"b.mp3", "sub/c.MP3", "song.mp3"}) {
        QFile mp3(root + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(mp3.open(QIODevice::WriteOnly) && mp3.write(TestAudio::silentMp3Frames(5)) > 0);
        mp3.close();
        QVERIFY(TestAudio::settleFile(mp3.fileName(), 3600));
    }
    const auto lines = [](const Result &result, bool dry) {
        QString text = result.out + result.err;
        if (dry)
            text.replace(QStringLiteral("would copy: "), QStringLiteral("copied: "))
                .replace(QStringLiteral("would encode: "), QStringLiteral("encoded: "))
                .replace(QStringLiteral("would fail: "), QStringLiteral("failed: "));
        QStringList list = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        list.sort();
        return list;
    };
    // --copy-mp3 copies the collection's own MP3s into the mirror.
    const QStringList options = {"-o", out, "--existing", "update", "--copy-mp3", root};
    const Result dry = encode(QStringList{"--dry-run"} + options);
    // The dry run creates nothing in out.
    QCOMPARE(filesBelow(out), QStringList());
    const Result run = encode(options);
    QCOMPARE(lines(dry, true), lines(run, false));
    // song.mp3 fails because its target already holds the MP3 encoded from song.wav in this same
    // run; the copy of c.MP3 keeps the case of its extension.
    QCOMPARE(lines(run, false),
             (QStringList{QStringLiteral("copied: %1/b.mp3 -> %2/music/b.mp3").arg(root, out),
                          QStringLiteral("copied: %1/sub/c.MP3 -> %2/music/sub/c.MP3").arg(root, out),
                          QStringLiteral("encoded: %1/song.wav -> %2/music/song.mp3").arg(root, out),
                          QStringLiteral("failed: %1/song.mp3: %2/music/song.mp3 was written from %1/song.wav earlier "
                                         "in this run, and is not replaced")
                              .arg(root, out)}));
    // That one failure gives NotAllEncoded.
    QCOMPARE(run.status, int(EncodeCommandLine::NotAllEncoded));
    QVERIFY2(run.summary.contains(QStringLiteral(", 2 copied")), qPrintable(run.summary));
    QCOMPARE(contents(out + QStringLiteral("/music/sub/c.MP3")), contents(root + QStringLiteral("/sub/c.MP3")));
    // Each copy keeps its source's modification time.
    QCOMPARE(QFileInfo(out + QStringLiteral("/music/b.mp3")).lastModified(),
             QFileInfo(root + QStringLiteral("/b.mp3")).lastModified());
    // Copied MP3s are not counted as passed over.
    QVERIFY(!run.summary.contains(QStringLiteral("passed over")));

    // A second update run skips b.mp3 as an up-to-date copy and copies nothing.
    const Result again = encode(options);
    QVERIFY2(again.out.contains(QStringLiteral("skipped: %1/b.mp3: copy is up to date").arg(root)),
             qPrintable(again.out));
    QVERIFY2(again.summary.contains(QStringLiteral(", 0 copied")), qPrintable(again.summary));

    // An output folder inside the collection: its MP3s are not copied again.
    const QString inside = root + QStringLiteral("/mp3");
    QVERIFY(QDir().mkpath(inside));
    const QStringList into = {"-o", inside, "--existing", "update", "--copy-mp3", root};
    // A mirror inside the collection; its first run fails on song.mp3, as the run above did.
    QCOMPARE(encode(into).status, int(EncodeCommandLine::NotAllEncoded)); // song.mp3, as above
    const QStringList firstTree = filesBelow(inside);
    const Result nested = encode(into);
    // On the second run the MP3s below the output folder are not taken as more MP3s to copy.
    QVERIFY2(!nested.out.contains(QStringLiteral("copied: ")), qPrintable(nested.out));
    QCOMPARE(filesBelow(inside), firstTree);
}

// QTEST_GUILESS_MAIN supplies a main() with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestEncodeCommandLine)
#include "tst_encodecommandline.moc"
