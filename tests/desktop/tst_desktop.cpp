// What `cmake --install` puts into a staging folder (made by the desktop_stage
// fixture before this test): the files a desktop needs, valid by the desktop's
// own validators; the staged program loading its own encoder library; and the
// window showing the installed icon.

#include "ScriptedDialogHost.h"
#include "ScriptedPrompt.h"
#include "app/DesktopEntry.h"
#include "app/MarliskApplication.h"
#include "app/TMainForm.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

const QString Stage = QStringLiteral(MARLISK_STAGE);

QString staged(const QString &relative)
{
    return QDir(Stage).filePath(relative);
}

QString id()
{
    return DesktopEntry::id();
}

QString desktopFile()
{
    return staged(QStringLiteral(MARLISK_DATADIR "/applications/%1.desktop").arg(id()));
}

QString metainfoFile()
{
    return staged(QStringLiteral(MARLISK_DATADIR "/metainfo/%1.metainfo.xml").arg(id()));
}

QString iconFile(int size)
{
    return staged(QStringLiteral(MARLISK_DATADIR "/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(id()));
}

QString stagedLibrary()
{
    return staged(QStringLiteral(MARLISK_PRIVATE_LIBDIR "/BLADEENC.DLL"));
}

struct Run
{
    bool started = false;
    int exitCode = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    result.started = process.waitForStarted(60000) && process.waitForFinished(120000);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// The "[Desktop Entry]" group of a desktop file, key by key.
QMap<QString, QString> desktopEntry(const QString &path)
{
    QMap<QString, QString> entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')))
            entry.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return entry;
}

// The line the program's --version gives for its encoder library: "... : <file>".
QString loadedLibrary(const QString &versionOutput)
{
    for (const QString &line : versionOutput.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("BLADEENC.DLL ")))
            return line.section(QStringLiteral(": "), 1);
    }
    return {};
}

} // namespace

class tst_desktop : public QObject
{
    Q_OBJECT

private slots:
    void stagedTreeHoldsTheProgramsFiles();
    void iconsAreDrawnInTheirFoldersSize_data();
    void iconsAreDrawnInTheirFoldersSize();
    void validatorsPass_data();
    void validatorsPass();
    void menuEntryOpensAudioAndBatchFiles();
    void metainfoNamesTheMenuEntry();
    void batchFilesGetTheirMimeType();
    void stagedProgramLoadsItsOwnLibrary();
    void programInTheBuildFolderLoadsTheBuiltLibrary();
    void windowShowsTheInstalledIcon();
};

void tst_desktop::stagedTreeHoldsTheProgramsFiles()
{
    QStringList expected = {
        QStringLiteral(MARLISK_BINDIR "/marlisk"),
        QStringLiteral(MARLISK_PRIVATE_LIBDIR "/BLADEENC.DLL"),
        QStringLiteral(MARLISK_DATADIR "/applications/%1.desktop").arg(id()),
        QStringLiteral(MARLISK_DATADIR "/metainfo/%1.metainfo.xml").arg(id()),
        QStringLiteral(MARLISK_DATADIR "/mime/packages/%1.xml").arg(id()),
        QStringLiteral(MARLISK_DATADIR "/icons/hicolor/scalable/apps/%1.svg").arg(id()),
        QStringLiteral(MARLISK_DATADIR "/doc/marlisk/README.md"),
        QStringLiteral(MARLISK_DATADIR "/doc/marlisk/copyright"),
        QStringLiteral(MARLISK_DATADIR "/doc/marlisk/changelog.Debian.gz"),
        QStringLiteral(MARLISK_DATADIR "/man/man1/marlisk.1.gz"),
        QStringLiteral(MARLISK_DATADIR "/lintian/overrides/marlisk"),
    };
    for (int size : DesktopEntry::iconSizes())
        expected << QStringLiteral(MARLISK_DATADIR "/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(id());
    expected.sort();

    // Exactly these: no test programs, static libraries or headers come along.
    QStringList found;
    QDirIterator it(Stage, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(Stage).relativeFilePath(it.next());
    found.sort();
    QCOMPARE(found, expected);
    QVERIFY(QFileInfo(staged(QStringLiteral(MARLISK_BINDIR "/marlisk"))).isExecutable());
}

void tst_desktop::iconsAreDrawnInTheirFoldersSize_data()
{
    QTest::addColumn<int>("size");
    for (int size : DesktopEntry::iconSizes())
        QTest::addRow("%dx%d", size, size) << size;
}

void tst_desktop::iconsAreDrawnInTheirFoldersSize()
{
    QFETCH(int, size);
    const QImage icon(iconFile(size));
    QVERIFY2(!icon.isNull(), qPrintable(iconFile(size)));
    QCOMPARE(icon.size(), QSize(size, size));
    QVERIFY(icon.hasAlphaChannel());
    // Drawn, not blank: the corners are clear and the middle is not.
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
}

void tst_desktop::validatorsPass_data()
{
    QTest::addColumn<QString>("validator");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("desktop-file-validate") << "desktop-file-validate" << QStringList{desktopFile()};
    // --no-net: the check of reachable addresses needs a network CI may not have.
    QTest::newRow("appstreamcli validate") << "appstreamcli" << QStringList{"validate", "--no-net", metainfoFile()};
}

void tst_desktop::validatorsPass()
{
    QFETCH(QString, validator);
    QFETCH(QStringList, arguments);
    const QString program = QStandardPaths::findExecutable(validator);
    QVERIFY2(!program.isEmpty(), qPrintable(validator + " is missing; scripts/install-deps.sh installs it"));
    const Run result = run(program, arguments);
    QVERIFY(result.started);
    QVERIFY2(result.exitCode == 0, qPrintable(result.output));
}

void tst_desktop::menuEntryOpensAudioAndBatchFiles()
{
    const QMap<QString, QString> entry = desktopEntry(desktopFile());
    QCOMPARE(entry.value("Type"), QStringLiteral("Application"));
    QCOMPARE(entry.value("Name"), QStringLiteral("Marlisk"));
    QVERIFY(!entry.value("Comment").isEmpty());
    QCOMPARE(entry.value("Exec"), QStringLiteral("marlisk %F"));
    QCOMPARE(entry.value("Categories"), QStringLiteral("AudioVideo;Audio;"));
    // The theme icon the install put in place, under the name the window gives the desktop.
    QCOMPARE(entry.value("Icon"), id());

    const QStringList types = entry.value("MimeType").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const char *wanted : {"audio/x-wav", "audio/x-aiff", "audio/flac", "audio/ogg", "application/x-marlisk-batch"})
        QVERIFY2(types.contains(QLatin1String(wanted)), wanted);
    // Every other type is one the system's MIME database knows (a misspelt one would match no file).
    const QMimeDatabase database;
    for (const QString &type : types) {
        if (type != QLatin1String("application/x-marlisk-batch"))
            QVERIFY2(database.mimeTypeForName(type).isValid(), qPrintable(type));
    }
}

void tst_desktop::metainfoNamesTheMenuEntry()
{
    QFile file(metainfoFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString componentId, launchable, binary;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("id"))
            componentId = xml.readElementText();
        else if (xml.name() == QLatin1String("launchable"))
            launchable = xml.readElementText();
        else if (xml.name() == QLatin1String("binary"))
            binary = xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(componentId, id());
    QCOMPARE(launchable, QFileInfo(desktopFile()).fileName());
    QCOMPARE(binary, QStringLiteral("marlisk"));
}

void tst_desktop::batchFilesGetTheirMimeType()
{
    // The staged package file, compiled the way the system does it after an install.
    QTemporaryDir data;
    QVERIFY(data.isValid());
    const QString packages = data.filePath("mime/packages");
    QVERIFY(QDir().mkpath(packages));
    QVERIFY(QFile::copy(staged(QStringLiteral(MARLISK_DATADIR "/mime/packages/%1.xml").arg(id())),
                        QDir(packages).filePath(id() + ".xml")));
    const QString updater = QStandardPaths::findExecutable("update-mime-database");
    QVERIFY2(!updater.isEmpty(), "update-mime-database is missing (shared-mime-info)");
    const Run result = run(updater, {data.filePath("mime")});
    QVERIFY(result.started);
    QVERIFY2(result.exitCode == 0, qPrintable(result.output));

    QFile globs(data.filePath("mime/globs2"));
    QVERIFY(globs.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(globs.readAll());
    QVERIFY2(text.contains(QStringLiteral(":application/x-marlisk-batch:*.mkb\n")), qPrintable(text));
    QVERIFY(QFileInfo::exists(data.filePath("mime/application/x-marlisk-batch.xml")));
}

void tst_desktop::stagedProgramLoadsItsOwnLibrary()
{
    // Another BLADEENC.DLL (the build folder's) first on the library path: the
    // installed program must still take the one installed with it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_LIBRARY_PATH", QFileInfo(QStringLiteral(MARLISK_BUILD_LIBRARY)).absolutePath());
    const Run result = run(staged(QStringLiteral(MARLISK_BINDIR "/marlisk")), {"--version"}, environment);
    QVERIFY(result.started);
    QVERIFY2(result.exitCode == 0, qPrintable(result.output));
    QVERIFY2(result.output.startsWith(QStringLiteral("Marlisk ")), qPrintable(result.output));
    QCOMPARE(loadedLibrary(result.output), QFileInfo(stagedLibrary()).canonicalFilePath());
}

void tst_desktop::programInTheBuildFolderLoadsTheBuiltLibrary()
{
    const Run result = run(QStringLiteral(MARLISK_BUILD_PROGRAM), {"--version"});
    QVERIFY(result.started);
    QVERIFY2(result.exitCode == 0, qPrintable(result.output));
    QCOMPARE(loadedLibrary(result.output), QFileInfo(QStringLiteral(MARLISK_BUILD_LIBRARY)).canonicalFilePath());
}

void tst_desktop::windowShowsTheInstalledIcon()
{
    ScriptedPrompt prompt;
    ScriptedDialogHost dialogs;
    TMainForm form(&prompt, &dialogs);
    // The desktop matches the window to the menu entry by this name.
    QCOMPARE(QGuiApplication::desktopFileName(), id());
    const QIcon icon = form.windowIcon();
    for (int size : DesktopEntry::iconSizes()) {
        // Compared as a pixmap holds them (premultiplied), so both round alike.
        const QImage shown =
            icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage installed = QImage(iconFile(size)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY2(!installed.isNull(), qPrintable(iconFile(size)));
        QVERIFY2(shown == installed, qPrintable(QStringLiteral("%1x%1").arg(size)));
    }
}

// The application object the program runs with: it gives every window the icon.
int main(int argc, char *argv[])
{
    MarliskApplication app(argc, argv);
    tst_desktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop.moc"
