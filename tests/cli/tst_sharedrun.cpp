// The README's recipe for encoding a collection on several machines at once
// with GNU parallel, run as written on this machine (--sshlogin :) over a
// collection the test makes: every input is encoded exactly once across the
// shares, and a second run of the shares finds every MP3 up to date.

#include "TestAudio.h"
#include "tags/Mp3InputRecord.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The recipe's parallel command from the README: the line that starts with
// "parallel" in a shell block and runs "--shard {}/N", with the lines it
// continues onto; empty when there is none.
QString readmeRecipe()
{
    QFile readme(QStringLiteral(MARLISK_README));
    if (!readme.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    bool inShellBlock = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String("```"))) {
            inShellBlock = lines[i] == QLatin1String("```sh");
            continue;
        }
        if (!inShellBlock || !lines[i].startsWith(QLatin1String("parallel ")))
            continue;
        QString command = lines[i];
        while (command.endsWith(QLatin1Char('\\')) && i + 1 < lines.size()) {
            command.chop(1);
            command += lines[++i].trimmed().prepend(QLatin1Char(' '));
        }
        if (command.contains(QLatin1String("--shard {}/")))
            return command.simplified();
    }
    return QString();
}

// The recipe's pruning run: the "marlisk --encode ... --prune" line of a
// shell block; empty when there is none.
QString readmePruneCommand()
{
    QFile readme(QStringLiteral(MARLISK_README));
    if (!readme.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    bool inShellBlock = false;
    for (const QString &line : QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("```")))
            inShellBlock = line == QLatin1String("```sh");
        else if (inShellBlock && line.startsWith(QLatin1String("marlisk --encode ")) &&
                 line.contains(QLatin1String(" --prune ")))
            return line.simplified();
    }
    return QString();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size();
}

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

} // namespace

class TestSharedRun : public QObject
{
    Q_OBJECT

private slots:
    void readmeRecipeEncodesEachInputOnce();
};

void TestSharedRun::readmeRecipeEncodesEachInputOnce()
{
    const QString parallel = QStandardPaths::findExecutable(QStringLiteral("parallel"));
    if (parallel.isEmpty())
        QSKIP("GNU parallel is not installed (scripts/install-deps.sh installs it)");

    // The README's command for four hosts, on this machine: the host list
    // becomes ":", the shared folders the test's own.
    const QString recipe = readmeRecipe();
    QVERIFY2(!recipe.isEmpty(), "no parallel command with --shard {}/N in the README");
    const QRegularExpression hosts(QStringLiteral("(--sshlogin|-S) \\S+"));
    QVERIFY2(recipe.contains(hosts), qPrintable(recipe));
    QVERIFY2(recipe.contains(QLatin1String("/shared/music")) && recipe.contains(QLatin1String("/shared/mp3")),
             qPrintable(recipe));
    const QRegularExpressionMatch shares =
        QRegularExpression(QStringLiteral("--shard \\{\\}/(\\d+) .* ::: ([\\d ]+)$")).match(recipe);
    QVERIFY2(shares.hasMatch(), qPrintable(recipe));
    const int count = shares.captured(1).toInt();
    QCOMPARE(shares.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts).size(), count);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The collection: albums of WAV and FLAC tracks of several lengths, a
    // picture that is passed over, and a track whose name is not ASCII.
    const QString music = dir.filePath(QStringLiteral("shared/music"));
    const QString mp3s = dir.filePath(QStringLiteral("shared/mp3"));
    QStringList inputs; // below music
    for (int album = 0; album < 4; ++album) {
        for (int track = 1; track <= 2 + album; ++track) {
            const QString name =
                QStringLiteral("Artist %1/Album/%2 Sång.%3").arg(album).arg(track).arg(album % 2 ? "flac" : "wav");
            const QString path = music + QLatin1Char('/') + name;
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            const double seconds = 0.1 * (1 + (album * 3 + track) % 5);
            QVERIFY(album % 2 ? TestAudio::writeFlacTone(path, 8000, 1, seconds)
                              : TestAudio::writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, seconds, 440.0));
            inputs << name;
        }
    }
    QVERIFY(writeFile(music + QStringLiteral("/Artist 0/Album/cover.jpg"), TestAudio::jpegBytes('c')));
    QVERIFY(QDir().mkpath(mp3s));
    inputs.sort();

    QString command = recipe;
    command.replace(hosts, QStringLiteral("\\1 :"));
    command.replace(QLatin1String("/shared/music"), music);
    command.replace(QLatin1String("/shared/mp3"), mp3s);

    // parallel keeps its state in ~/.parallel: a home of the test's own, with
    // the citation notice acknowledged. The program is the one just built,
    // with no stored settings.
    const QString home = dir.filePath(QStringLiteral("home"));
    QVERIFY(writeFile(home + QStringLiteral("/.parallel/will-cite"), QByteArray()));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("tmp"))));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("PATH"), QCoreApplication::applicationDirPath() + QLatin1Char(':') +
                                                   environment.value(QStringLiteral("PATH")));
    const auto runShares = [&]() {
        QProcess shell;
        shell.setProcessEnvironment(environment);
        shell.setWorkingDirectory(dir.path());
        shell.setStandardInputFile(QProcess::nullDevice());
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        Run run;
        if (!shell.waitForFinished(300000)) {
            shell.kill();
            shell.waitForFinished();
            return run;
        }
        run.status = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
        run.out = QString::fromUtf8(shell.readAllStandardOutput());
        run.err = QString::fromUtf8(shell.readAllStandardError());
        return run;
    };

    // The lines each share printed, by what they name.
    const auto named = [&music](const QString &out, const QString &prefix) {
        QStringList names;
        for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(prefix))
                names << line.mid(prefix.size())
                             .section(QStringLiteral(" -> "), 0, 0)
                             .section(QStringLiteral(": "), 0, 0);
        }
        for (QString &name : names)
            name = QDir(music).relativeFilePath(name);
        names.sort();
        return names;
    };

    const Run first = runShares();
    QVERIFY2(first.status == 0, qPrintable(command + QLatin1Char('\n') + first.err));
    // Each input encoded by one share: one "encoded:" line each, none twice.
    QCOMPARE(named(first.out, QStringLiteral("encoded: ")), inputs);
    // The shares together left one MP3 per input, each recording its input
    // as whole, and nothing else.
    QStringList recorded;
    int files = 0;
    for (QDirIterator it(mp3s, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString mp3 = it.next();
        ++files;
        const Mp3TagFacts facts = readMp3TagFacts(mp3);
        QVERIFY2(facts.record && !facts.record->partial, qPrintable(mp3));
        recorded << facts.record->input;
    }
    recorded.sort();
    QCOMPARE(files, int(inputs.size()));
    QCOMPARE(recorded, inputs);
    // Every share had its part (the collection is laid out so none is empty).
    QVERIFY2(first.err.count(QLatin1String("done: ")) == count, qPrintable(first.err));
    QVERIFY2(!first.err.contains(QLatin1String("done: 0 encoded")), qPrintable(first.err));

    // Run again, the shares agree on the same parts: every input is up to
    // date, and each is said so by one share.
    const Run second = runShares();
    QVERIFY2(second.status == 0, qPrintable(second.err));
    QCOMPARE(named(second.out, QStringLiteral("encoded: ")), QStringList());
    QCOMPARE(named(second.out, QStringLiteral("skipped: ")), inputs);

    // The recipe's pruning run, one run without --shard after the shares:
    // an input removed, the shares run again and then the README's pruning
    // command, and the MP3 of that input alone is gone.
    QString prune = readmePruneCommand();
    QVERIFY2(!prune.isEmpty(), "no 'marlisk --encode ... --prune' line in the README");
    prune.replace(QLatin1String("/shared/music"), music);
    prune.replace(QLatin1String("/shared/mp3"), mp3s);
    const QString removed = inputs.takeFirst();
    QVERIFY(QFile::remove(music + QLatin1Char('/') + removed));
    const Run third = runShares();
    QVERIFY2(third.status == 0, qPrintable(third.err));
    QCOMPARE(named(third.out, QStringLiteral("skipped: ")), inputs);
    command = prune;
    const Run pruned = runShares();
    QVERIFY2(pruned.status == 0, qPrintable(prune + QLatin1Char('\n') + pruned.err));
    const QString mp3 = QStringLiteral("%1/music/%2.mp3").arg(mp3s, removed.section(QLatin1Char('.'), 0, -2));
    QCOMPARE(pruned.out.split(QLatin1Char('\n')).filter(QStringLiteral("removed: ")),
             QStringList{QStringLiteral("removed: ") + mp3});
    QVERIFY(!QFileInfo::exists(mp3));
    QCOMPARE(named(pruned.out, QStringLiteral("skipped: ")), inputs);
}

QTEST_GUILESS_MAIN(TestSharedRun)
#include "tst_sharedrun.moc"
