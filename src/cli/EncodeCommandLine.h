#pragma once

#include "options/BladeOptionSet.h"
#include "options/EncodeOptionTable.h"
#include "options/EncodeQuality.h"
#include "queue/QueueDriver.h"
#include "tracks/TfileInfo.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class OutputPlan;
class QIODevice;

// The command-line mode of the program: "marlisk --encode [options] FILE..."
// encodes WAV/AIFF files and the tracks of batch files through the same queue
// driver, library and safety rules as the window, without a window or a
// display. It prints one line per finished or failed track (and, on a
// terminal, the run's progress), and its exit status tells whether every
// track was encoded.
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

    // What a run uses unless an option says otherwise.
    struct Defaults
    {
        BladeOptionSet options = EncodeOptionTable::defaultOptions();
        int bitRate = TfileInfo::DefaultBitRate;
        EncodeQuality quality; // constant bit rate unless stored otherwise
        int jobs = 1;
        bool deletePermanently = false; // inputs deleted at once, not moved to the Trash
    };

    // Whether the program was started in this mode: "--encode" first.
    static bool isRequested(int argc, char **argv);
    // The main window's stored settings ("Blade" page boxes, bit rate,
    // "Encode At Once") as defaults; the window's own defaults where nothing
    // is stored.
    static Defaults storedDefaults();
    // The help text of --help.
    static QString helpText();

    // out takes the lines of encoded tracks, err the failures and messages.
    // terminal: err is a terminal, so the run's progress is shown on it.
    EncodeCommandLine(const Defaults &defaults, QIODevice *out, QIODevice *err, bool terminal);

    // Where the encoder library is loaded from; empty: beside the program.
    void setLibraryLocation(const QString &location) { m_libraryLocation = location; }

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
    // Writes a line; one that cannot be written whole stops the run.
    void print(QIODevice *device, const QString &line);
    void showProgress(const QString &text);
    void write(QIODevice *device, const QByteArray &bytes);
    // --dry-run: a line per track saying what a run would do with it.
    void dryRunReport(std::vector<TrackPtr> &tracks, OutputPlan &plan, QueueDriver::ExistingMp3 existing,
                      int &failures);

    Defaults m_defaults;
    QIODevice *m_out;
    QIODevice *m_err;
    bool m_terminal;
    QString m_libraryLocation;
    bool m_progressShown = false;
    QString m_lastProgress;
    // Arguments of runArgv() whose bytes did not survive decoding: the decoded
    // text, and the bytes as shown in messages.
    QHash<QString, QString> m_undecodable;
    // Set when a line could not be written; m_stopRun then stops the run.
    bool m_reportLost = false;
    QString m_reportError;
    std::function<void()> m_stopRun;
    int m_dryEncoded = 0;
    int m_drySkipped = 0;
};
