#pragma once

#include "options/EncodeChoices.h"
#include "scan/FolderWatch.h"
#include "tracks/TfileInfo.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class DecisionPreview;
struct GatheredCopy;
class OutputPlan;
class QIODevice;
class RunReport;
class WatchRun;
struct EncodeRequest;
struct TrackGathering;

// The command-line mode of the program: "marlisk --encode [options] FILE..."
// encodes audio files, folders and the tracks of batch files through the same
// queue driver, library and safety rules as the window, without a window or a
// display. Its steps are small parts of their own: the request is parsed from
// the option table (EncodeRequest), the tracks are gathered as the window
// gathers them (gatherTracks), the run goes through the queue driver, and a
// report printer (RunReport) prints one line per track and the summary. The
// exit status tells whether every track was encoded.
class EncodeCommandLine
{
public:
    enum ExitStatus
    {
        AllEncoded = 0,
        NotAllEncoded = 1, // a track failed, or the library could not be loaded
        BadUsage = 2,
        // A report line could not be written (its reader went away, or the
        // disk is full): the run stopped as on a stop signal.
        ReportNotWritten = 3,
        Interrupted = 130, // SIGINT or SIGTERM: every encode stopped, no input deleted
    };

    // Whether the program was started in this mode: "--encode" first.
    static bool isRequested(int argc, char **argv);
    // The main window's stored settings where the command line takes them,
    // its own defaults elsewhere.
    static EncodeChoices storedDefaults();
    // The help text of --help.
    static QString helpText();

    // out takes the lines of encoded tracks, err the failures and messages.
    // terminal: err is a terminal, so the run's progress is shown on it.
    EncodeCommandLine(const EncodeChoices &defaults, QIODevice *out, QIODevice *err, bool terminal);
    ~EncodeCommandLine();

    // Where the encoder library is loaded from; empty: beside the program.
    void setLibraryLocation(const QString &location) { m_libraryLocation = location; }
    // When a file that --watch finds counts as finished; the encoder's rules
    // for recordings still being written unless set.
    void setWatchTiming(const FolderWatchTiming &timing) { m_watchTiming = timing; }

    // Runs the whole command (arguments as main() got them, the program name
    // first) on the calling thread's event loop and gives the exit status.
    int run(const QStringList &arguments);

    // run() for the arguments as the system gave them, bytes and all: a FILE
    // whose bytes do not survive decoding (a name that is not valid UTF-8) is
    // refused by what can be shown of its bytes, never taken for a file of the
    // name it decodes to.
    int runArgv(const QList<QByteArray> &argv);

    // For main(): runArgv() with the stored defaults on stdout and stderr,
    // with SIGPIPE ignored (a closed reader fails the write, which stops the
    // run).
    static int main(const QList<QByteArray> &argv);

private:
    // The gathered tracks with the request's bit rate, output folder and
    // pattern, in the order they run; the plan names them as they start.
    std::vector<TrackPtr> planTracks(TrackGathering &gathering, const EncodeRequest &request, OutputPlan &plan);
    // --dry-run: a line per track saying what a run would do with it.
    // Removes (or, in a dry run, names) the MP3s of OUT whose input is gone;
    // the dry run's preview counts them as gone.
    void prune(const QStringList &folders, const EncodeChoices &choices, DecisionPreview &preview);
    void dryRun(std::vector<TrackPtr> &tracks, OutputPlan &plan, DecisionPreview &preview);
    // Copies the folders' MP3s into the output tree (--copy-mp3), or with a
    // preview says what the run would copy.
    void copyMp3s(const std::vector<GatheredCopy> &copies, const EncodeChoices &choices, DecisionPreview *preview);
    // The run itself, through the queue driver; false when it was stopped.
    bool encode(std::vector<TrackPtr> tracks, OutputPlan &plan, const EncodeChoices &choices);
    int stopped(int tracks);
    // --watch once the run is done: encodes what arrives until a stop signal.
    int keepWatching(WatchRun &watch, const EncodeRequest &request);

    EncodeChoices m_defaults;
    QIODevice *m_out;
    QIODevice *m_err;
    bool m_terminal;
    QString m_libraryLocation;
    FolderWatchTiming m_watchTiming;
    // Arguments of runArgv() whose bytes did not survive decoding: the decoded
    // text, and the bytes as shown in messages.
    QHash<QString, QString> m_undecodable;
    // The MP3s this run wrote or copied (by sameFileKey): the input of each.
    QHash<QString, QString> m_written;
    std::unique_ptr<RunReport> m_report;
    bool m_interrupted = false;
    // Stops the run under way: a stop signal, or a report line lost.
    std::function<void()> m_stopRun;
};
