// The command-line mode, "marlisk --encode": its options and defaults, what it
// prints and its exit status, with the real encoder library; and the program
// itself run without a display.

#include "ChunkFile.h"
#include "TestAudio.h"
#include "TestFolders.h"
#include "queue/EncodeCommandLine.h"
#include "queue/QueueDriver.h"
#include "tracks/BatchFile.h"
#include "tracks/TrackList.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <functional>

#include <memory>

namespace {

constexpr int WavPcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

struct Result
{
    int status = -1;
    QString out;
    QString err;
};

Result runCommand(const std::function<int(EncodeCommandLine &)> &run, const EncodeCommandLine::Defaults &defaults,
                  const QString &libraryLocation, bool terminal)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    EncodeCommandLine command(defaults, &out, &err, terminal);
    command.setLibraryLocation(libraryLocation);
    Result result;
    result.status = run(command);
    result.out = QString::fromUtf8(out.data());
    result.err = QString::fromUtf8(err.data());
    return result;
}

Result encode(const QStringList &options, const EncodeCommandLine::Defaults &defaults = {},
              const QString &libraryLocation = QString(), bool terminal = false)
{
    return runCommand(
        [&options](EncodeCommandLine &command) {
            return command.run(QStringList{QStringLiteral("marlisk"), QStringLiteral("--encode")} + options);
        },
        defaults, libraryLocation, terminal);
}

// The same with the arguments' bytes, as main() hands them on.
Result encodeArgv(const QList<QByteArray> &options)
{
    return runCommand(
        [&options](EncodeCommandLine &command) {
            return command.runArgv(QList<QByteArray>{"marlisk", "--encode"} + options);
        },
        {}, QString(), false);
}

} // namespace

class TestEncodeCommandLine : public QObject
{
    Q_OBJECT

private slots:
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
    void inputTagsReachTheMp3();
    void missingLibraryGivesStatus1();
    void storedSettingsAreTheDefaults();
    void progressOnATerminal();
    void runsWithoutADisplay();
    void stopSignalKeepsUnfinishedInputs();

private:
    QString tone(const QString &name, double seconds, int channels = 2, double frequency = 440.0)
    {
        const QString file = m_dir->filePath(name);
        return testaudio::writeTone(file, WavPcm16, 44100, channels, seconds, frequency) ? file : QString();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestEncodeCommandLine::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestEncodeCommandLine::cleanup()
{
    m_dir.reset();
}

void TestEncodeCommandLine::badOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("complaint");

    const QString most = QString::number(QueueDriver::maxEncodeAtOnce());
    QTest::newRow("unknown option") << QStringList{"--fast", "x.wav"} << "fast";
    QTest::newRow("no file") << QStringList{"-j", "1"} << "no FILE";
    QTest::newRow("bit rate not a number") << QStringList{"-b", "loud", "x.wav"} << "bad bit rate 'loud'";
    QTest::newRow("bit rate 0") << QStringList{"--bitrate", "0", "x.wav"} << "bad bit rate '0'";
    QTest::newRow("bit rate 321") << QStringList{"-b", "321", "x.wav"} << "bad bit rate '321'";
    QTest::newRow("no jobs") << QStringList{"-j", "0", "x.wav"} << "bad number of jobs '0'";
    QTest::newRow("too many jobs") << QStringList{"--jobs", QString::number(QueueDriver::maxEncodeAtOnce() + 1),
                                                  "x.wav"}
                                   << "(1 to " + most + ")";
    QTest::newRow("missing output folder") << QStringList{"-o", "/nonexistent/folder", "x.wav"} << "no such folder";
    QTest::newRow("contradiction") << QStringList{"--mono", "--no-mono", "x.wav"} << "contradict";
    QTest::newRow("value missing") << QStringList{"x.wav", "-b"} << "-b";
}

void TestEncodeCommandLine::badOptions()
{
    QFETCH(QStringList, options);
    QFETCH(QString, complaint);
    const Result result = encode(options);
    QCOMPARE(result.status, int(EncodeCommandLine::BadUsage));
    QVERIFY2(result.err.startsWith(QStringLiteral("marlisk: ")), qPrintable(result.err));
    QVERIFY2(result.err.contains(complaint), qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("marlisk --encode --help")), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
}

void TestEncodeCommandLine::help()
{
    const Result result = encode({QStringLiteral("--help")});
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    QVERIFY(result.out.startsWith(QStringLiteral("Usage: marlisk --encode [options] FILE...")));
    for (const char *option :
         {"--bitrate", "--jobs", "--output-dir", "--mono", "--no-mono", "--copyright", "--private", "--original",
          "--crc", "--delete-after", "--no-delete-after", "--check-overwrite", "Exit status", "xargs"})
        QVERIFY2(result.out.contains(QLatin1String(option)), option);
    QVERIFY(result.err.isEmpty());
}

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

    const Result result = encode({"-j", "2", "-o", out, "-b", "160", "--mono", a, b, batch});
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
    // One line per track, in the order they finished.
    const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    for (const auto &[input, frequency] : {std::pair{a, 440.0}, std::pair{b, 660.0}, std::pair{c, 550.0}}) {
        const QString mp3 = out + QLatin1Char('/') + QFileInfo(input).completeBaseName() + QStringLiteral(".mp3");
        QVERIFY2(lines.contains(QStringLiteral("encoded: %1 -> %2").arg(input, mp3)), qPrintable(result.out));
        const testaudio::Mp3Info info = testaudio::decodeMp3(mp3);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.channels, 1);
        QCOMPARE(info.bitrate, 160);
        QVERIFY(testaudio::toneShare(info.samples, 1, 0, info.rate, frequency) > 0.8);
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
    QVERIFY(testaudio::appendChunk(input, "LIST",
                                   testaudio::infoList({{"INAM", "Morning Raga"}, {"IART", "Field Recorder"}})));

    const Result result = encode({input});
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    QVERIFY2(result.err.isEmpty(), qPrintable(result.err));

    const QString mp3 = m_dir->filePath(QStringLiteral("tagged.mp3"));
    QFile file(mp3);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("ID3"));
    QVERIFY(bytes.contains("TIT2") && bytes.contains("Morning Raga"));
    QVERIFY(bytes.contains("TPE1") && bytes.contains("Field Recorder"));
    const testaudio::Mp3Info info = testaudio::decodeMp3(mp3);
    QVERIFY2(info.ok, qPrintable(info.error));
    QVERIFY(testaudio::toneShare(info.samples, info.channels, 0, info.rate, 440.0) > 0.8);
}

void TestEncodeCommandLine::failedTrackGivesStatus1()
{
    const QString good = tone(QStringLiteral("good.wav"), 1.0);
    QVERIFY(!good.isEmpty());
    const QString missing = m_dir->filePath(QStringLiteral("missing.wav"));

    const Result result = encode({"--delete-after", missing, good});
    QCOMPARE(result.status, int(EncodeCommandLine::NotAllEncoded));
    // The failure does not stop the other track.
    const QString mp3 = m_dir->filePath(QStringLiteral("good.mp3"));
    QCOMPARE(result.out, QStringLiteral("encoded: %1 -> %2\n").arg(good, mp3));
    QVERIFY2(result.err.startsWith(QStringLiteral("failed: ") + missing + QStringLiteral(": ")),
             qPrintable(result.err));
    QVERIFY(testaudio::decodeMp3(mp3).ok);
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
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00", 16) + QByteArray(4000, '\x11');
    const QByteArray notes = "Recorded live, second night.\n";
    for (const auto &[name, bytes] : {std::pair{"cover.jpg", jpeg}, std::pair{"notes.txt", notes}}) {
        QFile file(m_dir->filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    QStringList everything; // as the shell expands *
    for (const QString &name : QDir(m_dir->path()).entryList(QDir::Files, QDir::Name))
        everything << m_dir->filePath(name);

    const Result result = encode(QStringList{"--delete-after"} + everything);
    QCOMPARE(result.status, int(EncodeCommandLine::NotAllEncoded));
    const QString mp3 = m_dir->filePath(QStringLiteral("song.mp3"));
    QCOMPARE(result.out, QStringLiteral("encoded: %1 -> %2\n").arg(song, mp3));
    QCOMPARE(result.err,
             QStringLiteral(
                 "failed: %1: it is a JPEG image, not audio\nfailed: %2: it is a plain text document, not audio\n")
                 .arg(m_dir->filePath(QStringLiteral("cover.jpg")), m_dir->filePath(QStringLiteral("notes.txt"))));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files, QDir::Name),
             QStringList({"cover.jpg", "notes.txt", "song.mp3"}));
    QCOMPARE(testfolders::fileBytes(m_dir->filePath(QStringLiteral("cover.jpg"))), jpeg);
    QCOMPARE(testfolders::fileBytes(m_dir->filePath(QStringLiteral("notes.txt"))), notes);
    QVERIFY(testaudio::decodeMp3(mp3).ok);
}

// "Caf\xE9.wav" (a Latin-1 name) decodes to "Caf\uFFFD.wav", the name of
// another WAV beside it: the argument is refused by its bytes, and the other
// file is neither encoded nor deleted.
void TestEncodeCommandLine::nameNotUtf8IsRefusedByItsBytes()
{
    const QString decoy = tone(QStringLiteral("Caf\uFFFD.wav"), 0.5);
    QVERIFY(!decoy.isEmpty());
    const QByteArray decoyBytes = testfolders::fileBytes(decoy);
    const testfolders::RawNamedFile latin1(m_dir->path(), "Caf\xE9.wav", decoyBytes);
    QCOMPARE(latin1.path(), decoy);

    const Result result = encodeArgv({"--delete-after", latin1.encodedPath()});
    QCOMPARE(result.status, int(EncodeCommandLine::NotAllEncoded));
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err,
             QStringLiteral("failed: %1/Caf\\xE9.wav: its name is not valid UTF-8; rename it to encode it\n")
                 .arg(m_dir->path()));
    QVERIFY(latin1.exists());
    QCOMPARE(testfolders::fileBytes(decoy), decoyBytes);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("Caf\uFFFD.mp3"))));
}

void TestEncodeCommandLine::keptInputIsNamed()
{
    // Two seconds of audio where the header declares one: the MP3 holds the
    // declared second, so delete-after keeps the input and says why.
    const QByteArray oneSecond = testaudio::toneBytes(44100, 2, 1.0, 440.0);
    const QString input = m_dir->filePath(QStringLiteral("longer.wav"));
    QVERIFY(testaudio::ChunkFile::riff()
                .chunk("fmt ", testaudio::waveFormat(testaudio::WaveFormatPcm, 2, 44100, 16))
                .rawChunk("data", quint32(oneSecond.size()), oneSecond + oneSecond)
                .write(input));

    const Result result = encode({"--delete-after", input});
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    QVERIFY(result.out.startsWith(QStringLiteral("encoded: ") + input));
    QVERIFY2(result.err.startsWith(QStringLiteral("kept: ") + input + QStringLiteral(": its data chunk declares ")),
             qPrintable(result.err));
    QVERIFY(QFile::exists(input));
}

void TestEncodeCommandLine::missingLibraryGivesStatus1()
{
    const QString input = tone(QStringLiteral("a.wav"), 0.5);
    QVERIFY(!input.isEmpty());
    QTemporaryDir noLibrary;
    QVERIFY(noLibrary.isValid());
    const Result result = encode({input}, {}, noLibrary.path());
    QCOMPARE(result.status, int(EncodeCommandLine::NotAllEncoded));
    QVERIFY2(result.err.contains(QStringLiteral("Unable to load BLade DLL :") + noLibrary.path()),
             qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
    QVERIFY(QFile::exists(input));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("a.mp3"))));
}

void TestEncodeCommandLine::storedSettingsAreTheDefaults()
{
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_dir->path().toLocal8Bit());
    auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", oldConfig); });

    // Nothing stored: the window's own defaults.
    EncodeCommandLine::Defaults defaults = EncodeCommandLine::storedDefaults();
    QCOMPARE(defaults.options.bits(), TBladeOptions{boQuitAfter}.bits());
    QCOMPARE(defaults.bitRate, 128);
    QCOMPARE(defaults.jobs, QueueDriver::defaultEncodeAtOnce());

    // The main settings section as the window stores it: check boxes as
    // "True"/"False" in any letter case, anything else ignored.
    const QString folder = m_dir->filePath(QStringLiteral("marlisk/registry"));
    QVERIFY(QDir().mkpath(folder));
    QFile ini(folder + QStringLiteral("/SoftwareOstrafin.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Marlisk]\n"
              "cbxOptionMono_Checked=true\n"
              "cbxOptionDeleteAfter_Checked= True\n"
              "cbxFlagSetCRC_Checked=1\n"
              "cbxOptionQuitBladeAfter_Checked=False\n"
              "cbxMP3BitRate_Text=192\n"
              "spnedtEncodeAtOnce_Value=1\n");
    ini.close();
    defaults = EncodeCommandLine::storedDefaults();
    QCOMPARE(defaults.options.bits(), (TBladeOptions{boMono, boDeleteAfter}.bits()));
    QCOMPARE(defaults.bitRate, 192);
    QCOMPARE(defaults.jobs, 1);

    // An option overrides the stored value.
    const QString input = tone(QStringLiteral("a.wav"), 0.5);
    QVERIFY(!input.isEmpty());
    const Result result = encode({"--no-delete-after", input}, defaults);
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    QVERIFY(QFile::exists(input));
    const testaudio::Mp3Info mp3 = testaudio::decodeMp3(m_dir->filePath(QStringLiteral("a.mp3")));
    QVERIFY2(mp3.ok, qPrintable(mp3.error));
    QCOMPARE(mp3.channels, 1);
    QCOMPARE(mp3.bitrate, 192);
}

void TestEncodeCommandLine::runsWithoutADisplay()
{
    const QString a = tone(QStringLiteral("a.wav"), 1.0);
    const QString b = tone(QStringLiteral("b.wav"), 1.0);
    QVERIFY(!a.isEmpty() && !b.isEmpty());

    // The program itself, with no display of any kind and no stored settings.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/marlisk"),
                  {QStringLiteral("--encode"), QStringLiteral("-j"), QStringLiteral("2"), a, b});
    QVERIFY2(process.waitForFinished(120000), qPrintable(process.errorString()));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QCOMPARE(process.readAllStandardOutput().count('\n'), 2);
    for (const char *mp3 : {"a.mp3", "b.mp3"})
        QVERIFY(testaudio::decodeMp3(m_dir->filePath(QString::fromLatin1(mp3))).ok);

    // Bad options: status 2 from the program too.
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/marlisk"),
                  {QStringLiteral("--encode"), QStringLiteral("--no-such-option"), a});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), int(EncodeCommandLine::BadUsage));
}

void TestEncodeCommandLine::progressOnATerminal()
{
    const QString a = tone(QStringLiteral("a.wav"), 1.0);
    const QString b = tone(QStringLiteral("b.wav"), 1.0);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    const Result result = encode({"-j", "2", a, b}, {}, QString(), true);
    QCOMPARE(result.status, int(EncodeCommandLine::AllEncoded));
    // The progress line is rewritten in place and cleared before each
    // track's line and at the end, so only the tracks' lines remain.
    QVERIFY2(result.err.contains(QStringLiteral("\r\033[K[")), qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("/2 tracks")), qPrintable(result.err));
    QVERIFY(result.err.endsWith(QStringLiteral("\r\033[K")));
    QCOMPARE(result.out.count(QLatin1Char('\n')), 2);
}

void TestEncodeCommandLine::stopSignalKeepsUnfinishedInputs()
{
    QStringList inputs;
    for (const char *name : {"1.wav", "2.wav", "3.wav"}) {
        inputs << tone(QString::fromLatin1(name), 30.0);
        QVERIFY(!inputs.last().isEmpty());
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/marlisk"),
                  QStringList{QStringLiteral("--encode"), QStringLiteral("-j"), QStringLiteral("1"),
                              QStringLiteral("--delete-after")} +
                      inputs);
    // Stopped once the first track is through.
    QVERIFY(process.waitForReadyRead(120000));
    QVERIFY(process.readAllStandardOutput().startsWith("encoded: "));
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), int(EncodeCommandLine::Interrupted));
    QVERIFY(process.readAllStandardError().contains("marlisk: stopped; "));
    // The first input went once its MP3 was whole; no other input is gone.
    QVERIFY(!QFile::exists(inputs[0]));
    QVERIFY(QFile::exists(inputs[1]));
    QVERIFY(QFile::exists(inputs[2]));
}

QTEST_GUILESS_MAIN(TestEncodeCommandLine)
#include "tst_encodecommandline.moc"
