// The .deb that cpack makes: its dependencies read by dpkg-shlibdeps from the
// libraries the program and BLADEENC.DLL link, its contents, the packaged
// program loading its packaged library, and apt and lintian accepting it.
// cpack works in the test's own folder.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments, const QString &workingFolder = {})
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    if (process.waitForStarted(60000) && process.waitForFinished(600000) &&
        process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// "libc6 (>= 2.34), libqt6core6 (>= 6.4.0), ..." -> the package names.
QStringList packageNames(const QString &depends)
{
    QStringList names;
    for (const QString &item : depends.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // An alternative "a | b" counts with each of its names.
        for (const QString &alternative : item.split(QLatin1Char('|')))
            names << alternative.trimmed().section(QLatin1Char(' '), 0, 0);
    }
    return names;
}

} // namespace

class tst_package : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileNameFollowsDebian();
    void dependsOnTheLibrariesItLinks_data();
    void dependsOnTheLibrariesItLinks();
    void holdsTheInstalledFiles_data();
    void holdsTheInstalledFiles();
    void packagedProgramLoadsItsOwnLibrary();
    void aptAcceptsIt();
    void lintianReportsNothing();

private:
    QString field(const QString &name) const;

    QTemporaryDir m_dir;
    QString m_deb;
};

void tst_package::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const Run cpack = run(QStringLiteral(MARLISK_CPACK_COMMAND),
                          {"-G", "DEB", "--config", QStringLiteral(MARLISK_CPACK_CONFIG), "-B", m_dir.path()});
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output));
    const QStringList debs = QDir(m_dir.path()).entryList({"*.deb"}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    m_deb = QDir(m_dir.path()).filePath(debs.first());
}

QString tst_package::field(const QString &name) const
{
    const Run result = run(QStringLiteral("dpkg-deb"), {"--field", m_deb, name});
    return result.exitCode == 0 ? result.output.trimmed() : QString();
}

void tst_package::fileNameFollowsDebian()
{
    const Run architecture = run(QStringLiteral("dpkg"), {"--print-architecture"});
    QCOMPARE(architecture.exitCode, 0);
    QCOMPARE(QFileInfo(m_deb).fileName(),
             QStringLiteral("marlisk_" MARLISK_DEB_VERSION "_%1.deb").arg(architecture.output.trimmed()));
    QCOMPARE(field("Package"), QStringLiteral("marlisk"));
    QCOMPARE(field("Version"), QStringLiteral(MARLISK_DEB_VERSION));
}

void tst_package::dependsOnTheLibrariesItLinks_data()
{
    QTest::addColumn<QString>("package");
    // The encoder library's
    QTest::newRow("libmp3lame0") << "libmp3lame0";
    // and the program's.
    for (const char *package : {"libsndfile1", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6",
                                "libqt6printsupport6", "libstdc++6", "libc6"})
        QTest::newRow(package) << package;
}

void tst_package::dependsOnTheLibrariesItLinks()
{
    QFETCH(QString, package);
    const QString depends = field("Depends");
    QVERIFY2(packageNames(depends).contains(package), qPrintable(depends));
}

void tst_package::holdsTheInstalledFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("program") << "./usr/" MARLISK_BINDIR "/marlisk";
    QTest::newRow("encoder library") << "./usr/" MARLISK_PRIVATE_LIBDIR "/BLADEENC.DLL";
    QTest::newRow("menu entry") << "./usr/share/applications/com.ostrafin.Marlisk.desktop";
    QTest::newRow("MIME type") << "./usr/share/mime/packages/com.ostrafin.Marlisk.xml";
    QTest::newRow("AppStream") << "./usr/share/metainfo/com.ostrafin.Marlisk.metainfo.xml";
    QTest::newRow("scalable icon") << "./usr/share/icons/hicolor/scalable/apps/com.ostrafin.Marlisk.svg";
    QTest::newRow("48x48 icon") << "./usr/share/icons/hicolor/48x48/apps/com.ostrafin.Marlisk.png";
    QTest::newRow("copyright") << "./usr/share/doc/marlisk/copyright";
    QTest::newRow("changelog") << "./usr/share/doc/marlisk/changelog.Debian.gz";
    QTest::newRow("manual page") << "./usr/share/man/man1/marlisk.1.gz";
}

void tst_package::holdsTheInstalledFiles()
{
    QFETCH(QString, path);
    const Run contents = run(QStringLiteral("dpkg-deb"), {"--contents", m_deb});
    QCOMPARE(contents.exitCode, 0);
    QStringList paths;
    for (const QString &line : contents.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        paths << line.section(QLatin1Char(' '), -1);
    QVERIFY2(paths.contains(path), qPrintable(contents.output));
}

void tst_package::packagedProgramLoadsItsOwnLibrary()
{
    const QString root = m_dir.filePath("unpacked");
    const Run unpack = run(QStringLiteral("dpkg-deb"), {"--extract", m_deb, root});
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.output));
    const Run version = run(root + QStringLiteral("/usr/" MARLISK_BINDIR "/marlisk"), {"--version"});
    QVERIFY2(version.exitCode == 0, qPrintable(version.output));
    const QString expected =
        QFileInfo(root + QStringLiteral("/usr/" MARLISK_PRIVATE_LIBDIR "/BLADEENC.DLL")).canonicalFilePath();
    QVERIFY2(version.output.contains(QStringLiteral(": ") + expected + QLatin1Char('\n')), qPrintable(version.output));
}

void tst_package::aptAcceptsIt()
{
    const QString apt = QStandardPaths::findExecutable("apt-get");
    if (apt.isEmpty())
        QSKIP("no apt-get here");
    // A simulation: resolves the dependencies against this system, installs nothing.
    const Run simulated = run(apt, {"install", "--simulate", "--no-install-recommends", m_deb});
    QVERIFY2(simulated.exitCode == 0, qPrintable(simulated.output));
}

void tst_package::lintianReportsNothing()
{
    const QString lintian = QStandardPaths::findExecutable("lintian");
    if (lintian.isEmpty())
        QSKIP("no lintian here");
    // Every check, pedantic ones included; errors and warnings fail, the
    // informational and pedantic notes are shown.
    const Run checked = run(lintian, {"-EvIL", "+pedantic", "--tag-display-limit", "0", m_deb});
    QVERIFY2(checked.exitCode >= 0, qPrintable(checked.output));
    QStringList reported;
    for (const QString &line : checked.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")))
            reported << line;
    }
    QVERIFY2(reported.isEmpty(), qPrintable(checked.output));
}

QTEST_GUILESS_MAIN(tst_package)
#include "tst_package.moc"
