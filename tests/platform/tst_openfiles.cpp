// Files handed to Marlisk from outside: the command line's paths, where the
// main window puts them, and the one-window-per-user channel through which a
// second start (the real program, started by the test) hands its files to the
// first window.

#include "ScriptedDialogHost.h"
#include "ScriptedPrompt.h"
#include "TestAudio.h"
#include "app/TMainForm.h"
#include "cli/DesktopCommandLine.h"
#include "platform/OpenFilesChannel.h"
#include "settings/RecentFiles.h"
#include "tracks/TfileInfo.h"
#include "tracks/TrackList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const int ProgramTimeoutMs = 60000;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeWav(const QString &path)
{
    return TestAudio::writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.1, 440);
}

bool writeAiff(const QString &path)
{
    return TestAudio::writeTone(path, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, 0.1, 440);
}

// A batch file of two tracks.
bool writeBatch(const QString &path)
{
    return writeFile(path, "[FILE0]\r\nFullName=/music/first.wav\r\nEncodeBitRate=192\r\n"
                           "[FILE1]\r\nFullName=/music/second.wav\r\nEncodeBitRate=128\r\n");
}

QStringList holdingNames(const TMainForm &form)
{
    QStringList names;
    for (int i = 0; i < form.Holding()->count(); ++i)
        names << form.Holding()->at(i)->FullName();
    return names;
}

// A socket file nobody listens on, as a Marlisk that was killed leaves it.
bool makeStaleSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

// Sets XDG_RUNTIME_DIR for this process (and the programs it starts) and puts
// the old value back at the end of the test.
class RuntimeFolder
{
public:
    RuntimeFolder() : m_old(qgetenv("XDG_RUNTIME_DIR")), m_hadOld(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
    {
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    ~RuntimeFolder()
    {
        if (m_hadOld)
            qputenv("XDG_RUNTIME_DIR", m_old);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_hadOld;
};

} // namespace

class tst_openfiles : public QObject
{
    Q_OBJECT

private slots:
    void commandLinePaths_data();
    void commandLinePaths();
    void answeredWithoutWindow_data();
    void answeredWithoutWindow();

    void audioJoinsHoldingBatchFilesOpenAndTheRestAreListed();
    void nothingRefusedShowsNoMessage();

    void firstStartFilesWaitForTheWindow();
    void startAfterTheWindowClosedOpensItsOwn();
    void secondStartHandsFilesToTheFirstWindow();
    void staleSocketIsTakenOver();
    void silentRunningMarliskIsLeftAlone();
    void socketOfAnotherUserIsNotUsed();

private:
    // Starts the real program as a second start and waits for it to end.
    static bool runSecondStart(QProcess &program, const QStringList &arguments, const QString &workingFolder,
                               const QString &configFolder);
};

void tst_openfiles::commandLinePaths_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("unknown");

    QTest::newRow("relative to the start folder")
        << QStringList{"a.wav", "sub/b.aiff"} << QStringList{"/start/a.wav", "/start/sub/b.aiff"} << QStringList{};
    QTest::newRow("absolute, cleaned") << QStringList{"/music/./x/../c.wav", "../d.mkb"}
                                       << QStringList{"/music/c.wav", "/d.mkb"} << QStringList{};
    QTest::newRow("file URL") << QStringList{"file:///music/My%20Song.wav"} << QStringList{"/music/My Song.wav"}
                              << QStringList{};
    QTest::newRow("names after -- are files") << QStringList{"--", "-x.wav", "--version"}
                                              << QStringList{"/start/-x.wav", "/start/--version"} << QStringList{};
    QTest::newRow("unknown option left out")
        << QStringList{"--frobnicate", "a.wav"} << QStringList{"/start/a.wav"} << QStringList{"--frobnicate"};
    QTest::newRow("no files") << QStringList{} << QStringList{} << QStringList{};
}

void tst_openfiles::commandLinePaths()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, unknown);

    const DesktopCommandLine commandLine(QStringList{"marlisk"} + arguments, QStringLiteral("/start"));
    QCOMPARE(commandLine.paths(), paths);
    QCOMPARE(commandLine.unknownOptions(), unknown);
}

void tst_openfiles::answeredWithoutWindow_data()
{
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<int>("exitCode"); // -1: goes on to the window

    QTest::newRow("files") << QByteArrayList{"a.wav", "b.wav"} << -1;
    QTest::newRow("help") << QByteArrayList{"a.wav", "--help"} << 0;
    QTest::newRow("-h") << QByteArrayList{"-h"} << 0;
    QTest::newRow("--version after -- is a file") << QByteArrayList{"--", "--version"} << -1;
    // Qt's own options are taken out later by the application object.
    QTest::newRow("Qt option") << QByteArrayList{"-platform", "offscreen"} << -1;
}

void tst_openfiles::answeredWithoutWindow()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(int, exitCode);

    QByteArrayList storage = QByteArrayList{"marlisk"} + arguments;
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::optional<int> answered = DesktopCommandLine::answerWithoutWindow(int(storage.size()), argv.data());
    QCOMPARE(answered.value_or(-1), exitCode);
}

void tst_openfiles::audioJoinsHoldingBatchFilesOpenAndTheRestAreListed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString wav = dir.filePath("song.wav");
    const QString aiff = dir.filePath("take.aiff");
    const QString batch = dir.filePath("list.mkb");
    const QString missing = dir.filePath("gone.wav");
    const QString text = dir.filePath("notes.txt");
    QVERIFY(writeWav(wav));
    QVERIFY(writeAiff(aiff));
    QVERIFY(writeBatch(batch));
    QVERIFY(writeFile(text, "not audio\n"));

    ScriptedPrompt prompt;
    ScriptedDialogHost dialogs;
    TMainForm form(&prompt, &dialogs);
    form.openPaths({missing, wav, text, batch, aiff});

    // The audio files as the add-files dialog adds them, the batch file's tracks beside them.
    QCOMPARE(holdingNames(form), (QStringList{"/music/first.wav", "/music/second.wav", wav, aiff}));
    const TfileInfo *song = form.Holding()->at(2);
    QCOMPARE(song->OutputFileName(), QStringLiteral("song.mp3"));
    QCOMPARE(song->OutputPathName, dir.path() + QLatin1Char('/'));
    QCOMPARE(song->EncodeBitRate, 128);
    // Opened as File > Open opens it.
    QCOMPARE(form.BatchFileName(), batch);
    QCOMPARE(form.findChild<RecentFiles *>(QStringLiteral("MRUManager"))->paths().value(0), batch);
    // One message naming the two refused files, and only them.
    QCOMPARE(prompt.errors.size(), 1);
    const QString message = prompt.errors.first();
    QVERIFY2(message.contains(missing + ": it does not exist"), qPrintable(message));
    QVERIFY2(message.contains(text + ": it is a plain text document, not audio"), qPrintable(message));
    for (const QString &added : {wav, aiff, batch})
        QVERIFY2(!message.contains(added), qPrintable(message));
    QCOMPARE(dialogs.shown, QStringList());
}

void tst_openfiles::nothingRefusedShowsNoMessage()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString wav = dir.filePath("a.wav");
    QVERIFY(writeWav(wav));

    ScriptedPrompt prompt;
    ScriptedDialogHost dialogs;
    TMainForm form(&prompt, &dialogs);
    // A relative path is taken against the current folder.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    form.openPaths({QStringLiteral("a.wav"), wav});
    QVERIFY(QDir::setCurrent(previous));

    QCOMPARE(holdingNames(form), (QStringList{wav, wav}));
    QCOMPARE(prompt.errors, QStringList());
    QVERIFY(form.BatchFileName().isEmpty());
    QVERIFY(form.findChild<RecentFiles *>(QStringLiteral("MRUManager"))->isEmpty());
}

void tst_openfiles::firstStartFilesWaitForTheWindow()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    OpenFilesChannel channel(dir.filePath("marlisk.socket"));
    QCOMPARE(channel.claim({"/music/a.wav"}), OpenFilesChannel::Role::First);
    QVERIFY(channel.isListening());

    QList<QStringList> received;
    channel.setReceiver([&](const QStringList &paths) { received << paths; });
    // Not from inside setReceiver: the window is shown first.
    QVERIFY(received.isEmpty());
    QTRY_COMPARE(received, (QList<QStringList>{{"/music/a.wav"}}));
}

void tst_openfiles::startAfterTheWindowClosedOpensItsOwn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath("marlisk.socket");
    OpenFilesChannel closing(name);
    QCOMPARE(closing.claim({}), OpenFilesChannel::Role::First);
    closing.stopListening();
    QVERIFY(!closing.isListening());
    QVERIFY(!QFileInfo::exists(name));

    // Nobody takes the files now: the next start keeps them for its own window.
    OpenFilesChannel next(name);
    QCOMPARE(next.claim({"/music/a.wav"}), OpenFilesChannel::Role::First);
    QVERIFY(next.isListening());
    QStringList received;
    next.setReceiver([&](const QStringList &paths) { received += paths; });
    QTRY_COMPARE(received, QStringList{"/music/a.wav"});
}

bool tst_openfiles::runSecondStart(QProcess &program, const QStringList &arguments, const QString &workingFolder,
                                   const QString &configFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(workingFolder);
    program.setProcessChannelMode(QProcess::MergedChannels);
    QSignalSpy finished(&program, &QProcess::finished);
    program.start(QStringLiteral(MARLISK_PROGRAM), arguments);
    // The first window answers from this event loop. A second start that
    // opened a window of its own would not end: kill it, and fail.
    if (!finished.wait(ProgramTimeoutMs)) {
        program.kill();
        program.waitForFinished();
        qWarning("second start did not end: %s", program.readAll().constData());
        return false;
    }
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
        qWarning("second start failed (%d): %s", program.exitCode(), program.readAll().constData());
        return false;
    }
    return true;
}

void tst_openfiles::secondStartHandsFilesToTheFirstWindow()
{
    RuntimeFolder runtime;
    QVERIFY(runtime.isValid());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString wav = dir.filePath("song.wav");
    QVERIFY(writeWav(wav));

    ScriptedPrompt prompt;
    ScriptedDialogHost dialogs;
    TMainForm form(&prompt, &dialogs);
    OpenFilesChannel channel;
    QCOMPARE(channel.serverName(), QDir(runtime.path()).filePath("marlisk.socket"));
    QCOMPARE(channel.claim({}), OpenFilesChannel::Role::First);
    channel.setReceiver([&](const QStringList &paths) { form.openPaths(paths); });

    // Names relative to the second start's own folder.
    QProcess second;
    QVERIFY(runSecondStart(second, {"song.wav", "gone.wav"}, dir.path(), dir.filePath("config")));
    QTRY_COMPARE(holdingNames(form), QStringList{wav});
    QTRY_COMPARE(prompt.errors.size(), 1);
    QVERIFY2(prompt.errors.first().contains(dir.filePath("gone.wav") + ": it does not exist"),
             qPrintable(prompt.errors.first()));
}

void tst_openfiles::staleSocketIsTakenOver()
{
    RuntimeFolder runtime;
    QVERIFY(runtime.isValid());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString wav = dir.filePath("song.wav");
    QVERIFY(writeWav(wav));

    const QString socket = OpenFilesChannel::defaultServerName();
    QVERIFY(makeStaleSocket(socket));
    OpenFilesChannel channel;
    QCOMPARE(channel.claim({}), OpenFilesChannel::Role::First);
    QVERIFY(channel.isListening());

    QStringList received;
    channel.setReceiver([&](const QStringList &paths) { received += paths; });
    QProcess second;
    QVERIFY(runSecondStart(second, {wav}, dir.path(), dir.filePath("config")));
    QTRY_COMPARE(received, QStringList{wav});
}

void tst_openfiles::silentRunningMarliskIsLeftAlone()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A running Marlisk that takes the connection but never answers.
    QLocalServer silent;
    QVERIFY(silent.listen(dir.filePath("marlisk.socket")));

    OpenFilesChannel channel(silent.fullServerName());
    channel.setHandOverTimeout(200);
    QCOMPARE(channel.claim({"/music/a.wav"}), OpenFilesChannel::Role::First);
    // Its socket is not taken from it.
    QVERIFY(!channel.isListening());
    QVERIFY(silent.isListening());
    QVERIFY(QFileInfo::exists(silent.fullServerName()));

    // This start's own files still reach its own window.
    QStringList received;
    channel.setReceiver([&](const QStringList &paths) { received += paths; });
    QTRY_COMPARE(received, QStringList{"/music/a.wav"});
}

void tst_openfiles::socketOfAnotherUserIsNotUsed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QLocalServer other;
    QVERIFY(other.listen(dir.filePath("marlisk.socket")));
    const QByteArray socketFile = QFile::encodeName(other.fullServerName());
    const uid_t nobody = 65534;
    if (::geteuid() == nobody || ::chown(socketFile.constData(), nobody, nobody) != 0)
        QSKIP("needs to hand the socket file to another user (run as root)");

    OpenFilesChannel channel(other.fullServerName());
    channel.setHandOverTimeout(200);
    QCOMPARE(channel.claim({"/private/a.wav"}), OpenFilesChannel::Role::First);
    QVERIFY(!channel.isListening());
    QVERIFY(QFileInfo::exists(other.fullServerName()));
    // Nobody connected: the paths were not offered to the other user's program.
    bool timedOut = false;
    QVERIFY(!other.waitForNewConnection(0, &timedOut));
    QVERIFY(timedOut);
}

QTEST_MAIN(tst_openfiles)
#include "tst_openfiles.moc"
