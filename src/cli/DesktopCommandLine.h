#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <optional>

// The command line of a start that opens the window: `marlisk [FILE...]`.
// Each file argument becomes an absolute, clean path: a relative one is taken
// against the folder the program was started in (a running Marlisk that is
// handed the files has another one), a "file:" URL becomes its local path.
// "--" ends the options; an option this start does not know is ignored with a
// warning, since Qt's own options have been taken out already.
class DesktopCommandLine
{
public:
    // arguments: as QCoreApplication::arguments() gives them, the program first.
    explicit DesktopCommandLine(const QStringList &arguments, const QString &workingFolder = QDir::currentPath());

    // The running application's arguments against the current folder; unknown
    // options are reported on standard error.
    static DesktopCommandLine fromApplication();

    const QStringList &paths() const { return m_paths; }
    const QStringList &unknownOptions() const { return m_unknownOptions; }

    // Answers --version and --help (-h) on standard output and gives the exit
    // code; nothing for any other command line. Runs before the application
    // object exists, so it needs no display.
    static std::optional<int> answerWithoutWindow(int argc, char *argv[]);

    static QString helpText(const QString &program);
    // The program's version, then the encoder library it loads by default:
    // its version, libmp3lame's, and the file it was loaded from. ok is false
    // when the library cannot be loaded.
    static QString versionText(bool *ok = nullptr);

private:
    QStringList m_paths;
    QStringList m_unknownOptions;
};
