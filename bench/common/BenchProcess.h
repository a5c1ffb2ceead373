#pragma once

// Running a whole command as a benchmark's subject: its wall time and peak
// memory, and the best of several runs.

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct Measure
{
    double seconds = -1;   // negative: the command failed
    double peakMb = 0;     // largest resident set of the command and what it waited for
    double cpuSeconds = 0; // processor time (user and system) of the command and what it waited for
};

enum class CommandErrors
{
    Shown,
    Hidden,
};

// Runs a command (no shell) with its own settings folder and waits for it; its
// standard output (one line per encoded track: not figures) is thrown away.
inline Measure runCommand(const QStringList &command, const QString &configFolder,
                          CommandErrors errors = CommandErrors::Shown)
{
    std::vector<std::string> args;
    for (const QString &arg : command)
        args.push_back(QFile::encodeName(arg).toStdString());
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const QByteArray config = QFile::encodeName(configFolder);

    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        // No stored settings of the user's change what the program does here.
        setenv("XDG_CONFIG_HOME", config.constData(), 1);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            if (errors == CommandErrors::Hidden)
                dup2(devNull, STDERR_FILENO);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    Measure measure;
    if (child < 0)
        return measure;
    int status = 0;
    struct rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return measure;
    measure.seconds = double(timer.nsecsElapsed()) / 1e9;
    measure.peakMb = double(usage.ru_maxrss) / 1024.0;
    measure.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return measure;
}

// The fastest of several runs (on a shared machine the one least disturbed by
// others), with the largest peak; after, when given, clears each run's
// leftovers.
inline Measure bestOf(int repeat, const std::function<Measure()> &measure, const std::function<void()> &after = {})
{
    Measure result;
    for (int i = 0; i < repeat; ++i) {
        const Measure one = measure();
        if (after)
            after();
        if (one.seconds < 0)
            return one;
        if (result.seconds < 0 || one.seconds < result.seconds)
            result.seconds = one.seconds;
        result.peakMb = std::max(result.peakMb, one.peakMb);
    }
    return result;
}
