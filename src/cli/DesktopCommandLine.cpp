/*
 * Turns the arguments of a start that opens the window into absolute, clean paths and a list of
 * unknown options. It also answers --help and --version from the raw argv before any application
 * object exists. The version text comes from building an encoder worker, which loads the library
 * as an encode does. On Linux it also walks the loaded objects to find the file that library came
 * from.
 */
#include "cli/DesktopCommandLine.h"

#include "encoder/TvelBladeEncDLLThread.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <exception>

#ifdef Q_OS_LINUX
#include <link.h>
#endif

#ifndef MARLISK_VERSION
// Used when the build defines no version.
#define MARLISK_VERSION "unknown"
#endif

namespace {

const char *const LibraryName = "BLADEENC.DLL";

#ifdef Q_OS_LINUX
// The file the loader took the library from; the library itself cannot tell.
int findLibrary(dl_phdr_info *info, size_t, void *data)
{
    // Entries with no name are passed over; returning 0 lets dl_iterate_phdr go on to the next
    // object.
    if (!info->dlpi_name)
        return 0;
    const QString path = QFile::decodeName(info->dlpi_name);
    if (QFileInfo(path).fileName() != QLatin1String(LibraryName))
        return 0;
    *static_cast<QString *>(data) = QFileInfo(path).canonicalFilePath();
    // A nonzero return ends the walk at the first match.
    return 1;
}
#endif

QString loadedLibraryFile()
{
    QString path;
#ifdef Q_OS_LINUX
    // Elsewhere the path stays empty, and the version line ends with nothing after the colon.
    dl_iterate_phdr(findLibrary, &path);
#endif
    return path;
}

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

DesktopCommandLine::DesktopCommandLine(const QStringList &arguments, const QString &workingFolder)
{
    const QDir folder(workingFolder);
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        // A lone "-" is not an option and is taken as a path; after "--" even "-x" is a path.
        if (options && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            m_unknownOptions << argument;
            continue;
        }
        QString path = argument;
        // A file: URL that is not local keeps its text and is then resolved like a relative path.
        if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(argument);
            if (url.isLocalFile())
                path = url.toLocalFile();
        }
        // An empty argument, or a local URL whose path is empty, adds nothing.
        if (path.isEmpty())
            continue;
        // For example, "../a.wav" given in /tmp/x gives /tmp/a.wav.
        m_paths << QDir::cleanPath(folder.absoluteFilePath(path));
    }
}

DesktopCommandLine DesktopCommandLine::fromApplication()
{
    DesktopCommandLine commandLine(QCoreApplication::arguments());
    for (const QString &option : commandLine.unknownOptions())
        print(stderr, QStringLiteral("marlisk: ignoring unknown option %1\n").arg(option));
    return commandLine;
}

std::optional<int> DesktopCommandLine::answerWithoutWindow(int argc, char *argv[])
{
    // Scans the raw argv in order: the first --help, -h or --version found before "--" decides,
    // and later arguments are not looked at.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h") {
            print(stdout, helpText(QFileInfo(QFile::decodeName(argv[0])).fileName()));
            return 0;
        }
        if (argument == "--version") {
            bool ok = false;
            const QString text = versionText(&ok);
            // A library that fails to load still prints the program's version, but on standard
            // error and with exit code 1.
            print(ok ? stdout : stderr, text);
            return ok ? 0 : 1;
        }
    }
    return std::nullopt;
}

QString DesktopCommandLine::helpText(const QString &program)
{
    return QStringLiteral("Usage: %1 [FILE...]\n"
                          "Opens the Marlisk window. WAV and AIFF files are added to the Holding list,\n"
                          "batch files (.mkb) are opened as with File > Open, and a folder adds the audio\n"
                          "files below it, in every subfolder. When Marlisk is already\n"
                          "running for this user, the files join its window instead.\n"
                          "\n"
                          "  -h, --help     show this help and exit\n"
                          "      --version  show the version and the encoder library the program loads, and exit\n")
        .arg(program.isEmpty() ? QStringLiteral("marlisk") : program);
}

QString DesktopCommandLine::versionText(bool *ok)
{
    QString text = QStringLiteral("Marlisk %1\n").arg(QLatin1String(MARLISK_VERSION));
    bool loaded = false;
    try {
        // The worker loads the library the way an encode does.
        TvelBladeEncDLLThread worker(true, QString());
        text += QStringLiteral("%1 %2 (libmp3lame %3): %4\n")
                    .arg(QLatin1String(LibraryName), worker.GetDLLVersion(), worker.GetEngineVersion(),
                         loadedLibraryFile());
        loaded = true;
    } catch (const std::exception &e) {
        text += QString::fromUtf8(e.what()) + QLatin1Char('\n');
    }
    if (ok)
        *ok = loaded;
    return text;
}
