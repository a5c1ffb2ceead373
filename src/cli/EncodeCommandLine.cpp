#include "cli/EncodeCommandLine.h"

#include "encoder/FileState.h"
#include "options/EncodeOptionTable.h"
#include "queue/OutputPlan.h"
#include "queue/QueueDriver.h"
#include "queue/TrackDecision.h"
#include "scan/CollectionWalk.h"
#include "settings/FormStorage.h"
#include "settings/MainSettings.h"
#include "settings/SettingsLocation.h"
#include "tracks/BatchFile.h"
#include "tracks/CollectionShard.h"
#include "tracks/InputIntake.h"
#include "tracks/OutputNaming.h"
#include "tracks/TrackLists.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The boxes of the "Blade" page that have a switch with a "no-" twin: the
// stored settings give the default, either form overrides it.
QList<const EncodeOptionTable::BladeBox *> switches()
{
    QList<const EncodeOptionTable::BladeBox *> list;
    for (const EncodeOptionTable::BladeBox &box : EncodeOptionTable::bladeBoxes()) {
        if (box.switchName)
            list.append(&box);
    }
    return list;
}

BladeOptionSet withOption(BladeOptionSet options, TBladeOption option, bool on)
{
    const quint16 bit = quint16(1u << option);
    return BladeOptionSet::fromBits(on ? quint16(options.bits() | bit) : quint16(options.bits() & ~bit));
}

// Sets what a checked or unchecked box stands for: its encoder option, or
// Delete Permanently, the one box that is a setting of its own.
void setBox(const EncodeOptionTable::BladeBox &box, bool checked, BladeOptionSet &options, bool &deletePermanently)
{
    if (box.option)
        options = withOption(options, *box.option, checked);
    else if (&box == &EncodeOptionTable::deletePermanentlyBox())
        deletePermanently = checked;
}

// A stored number, blanks around it ignored; anything else keeps the default.
std::optional<int> storedInt(const SettingsValues &values, const QString &entry)
{
    bool ok = false;
    const int value = trimmedText(values.value(storedValueName(entry))).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Set by a stop signal's handler. The queue driver reads it before each
// track it takes from the Queue, and the command reads it where no event loop
// runs (reading the batch files, starting the first tracks).
std::atomic<bool> stopSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

#ifdef Q_OS_UNIX
// SIGINT and SIGTERM while a run goes on: the handler sets the flag and writes
// a byte, the event loop reads it and stops the run in an orderly way.
int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int)
{
    stopSignalled.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

class StopSignals
{
public:
    explicit StopSignals(std::function<void()> onStop)
    {
        stopSignalled.store(false);
        if (::pipe(signalPipe) != 0)
            return;
        for (int fd : signalPipe)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        m_notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [onStop] {
            char byte = 0;
            [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
            onStop();
        });
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        // Calls in progress (a line being written) go on after the handler.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~StopSignals()
    {
        if (!m_notifier)
            return;
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        m_notifier.reset();
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
};
#else
class StopSignals
{
public:
    explicit StopSignals(std::function<void()>) { stopSignalled.store(false); }
};
#endif

} // namespace

bool EncodeCommandLine::isRequested(int argc, char **argv)
{
    return argc > 1 && std::strcmp(argv[1], "--encode") == 0;
}

EncodeCommandLine::Defaults EncodeCommandLine::storedDefaults()
{
    Defaults defaults;
    defaults.jobs = QueueDriver::defaultEncodeAtOnce();
    // What the main window keeps of its check boxes, bit rate and Encode At Once.
    const SettingsValues values =
        MainSettings::formStorage(SettingsLocation::standard()).file().read(MainSettings::Section);
    for (const EncodeOptionTable::BladeBox &box : EncodeOptionTable::bladeBoxes()) {
        if (const std::optional<bool> checked =
                storedChecked(trimmedText(values.value(storedValueName(box.storedEntry())))))
            setBox(box, *checked, defaults.options, defaults.deletePermanently);
    }
    if (const std::optional<int> bitRate = storedInt(values, EncodeOptionTable::bitRateEntry()); bitRate)
        defaults.bitRate = *bitRate;
    if (const std::optional<int> jobs = storedInt(values, EncodeOptionTable::encodeAtOnceEntry()); jobs)
        defaults.jobs = std::clamp(*jobs, 1, QueueDriver::maxEncodeAtOnce());
    // The quality choice; a value out of its range is ignored, as the window's
    // controls would not take it either.
    if (const std::optional<int> mode = storedInt(values, EncodeOptionTable::qualityModeEntry());
        mode && *mode >= EncodeQuality::Cbr && *mode <= EncodeQuality::Vbr)
        defaults.quality.mode = EncodeQuality::Mode(*mode);
    bool ok = false;
    const double vbrQuality =
        trimmedText(values.value(storedValueName(EncodeOptionTable::vbrQualityEntry()))).toDouble(&ok);
    if (ok && vbrQuality >= EncodeQuality::MinVbrQuality && vbrQuality <= EncodeQuality::MaxVbrQuality)
        defaults.quality.vbrQuality = vbrQuality;
    if (const std::optional<int> abr = storedInt(values, EncodeOptionTable::abrBitRateEntry());
        abr && *abr >= EncodeQuality::MinAbrBitRate && *abr <= EncodeQuality::MaxAbrBitRate)
        defaults.quality.abrBitRate = quint16(*abr);
    if (const std::optional<bool> checked =
            storedChecked(trimmedText(values.value(storedValueName(EncodeOptionTable::replayGainEntry())))))
        defaults.quality.replayGain = *checked;
    return defaults;
}

QString EncodeCommandLine::helpText()
{
    QString text = QStringLiteral("Usage: marlisk --encode [options] FILE...\n"
                                  "\n"
                                  "Encodes audio files (WAV, AIFF, FLAC, Ogg, ...: known by their content) to\n"
                                  "MP3 without a window, with the encoder library and the safety rules of the\n"
                                  "window. FILE is an audio file, a batch file (.mkb) whose tracks are encoded,\n"
                                  "or a folder: the audio files below it, in every subfolder, sorted by path\n"
                                  "(hidden files and folders are left out, links are followed, and files whose\n"
                                  "names are not those of audio, such as pictures and text, are passed over).\n"
                                  "Each MP3 goes beside its input (or where the batch file says) unless\n"
                                  "--output-dir is given. The main window's stored settings are the defaults of\n"
                                  "the options below.\n"
                                  "\n"
                                  "Options:\n"
                                  "  -b, --bitrate KBITS     constant bit rate (CBR) in kbit/s (8 to 320)\n"
                                  "  -V Q                    variable bit rate (VBR) at quality Q, as lame's -V:\n"
                                  "      0 (best, largest) to 9.999 (smallest), fractions allowed (-V 4.5); most\n"
                                  "      listeners take -V 2 or -V 0\n"
                                  "  --abr KBITS             average bit rate (ABR) of KBITS kbit/s (8 to 320)\n"
                                  "      -b, -V and --abr choose one of the three; without any, the stored\n"
                                  "      choice of the window's Blade page holds (constant bit rate at first)\n"
                                  "  --replaygain, --no-replaygain\n"
                                  "      Measure each track's ReplayGain while it is encoded and write its\n"
                                  "      gain and peak into the MP3 (LAME tag, and ID3v2 TXXX frames\n"
                                  "      REPLAYGAIN_TRACK_GAIN and REPLAYGAIN_TRACK_PEAK) (\"ReplayGain\").\n"
                                  "  -j, --jobs N            tracks encoded at once (1 to %1; \"Encode At Once\")\n"
                                  "  -o, --output-dir DIR    write the MP3s below this existing folder: a FILE's\n"
                                  "      MP3 into DIR itself, the MP3 of FOLDER/a/b/x.flac as DIR/FOLDER/a/b/x.mp3\n"
                                  "      (folders are made as needed)\n"
                                  "  --pattern TEXT\n"
                                  "      Name each MP3 from its input's tags, relative to --output-dir (or to the\n"
                                  "      input's folder without it), e.g. \"{artist}/{album}/{track:02} - {title}\".\n"
                                  "      Fields: %2; {name} is the\n"
                                  "      input's file name, {track:02} pads a number to two digits. A missing\n"
                                  "      title gives the file name, other missing tags \"Unknown Artist\",\n"
                                  "      \"Unknown Album\", ...; characters file systems refuse become \"_\",\n"
                                  "      names longer than 255 bytes are shortened, and two tracks of the run\n"
                                  "      that would get one name are told apart as \"x (2).mp3\".\n"
                                  "  --existing skip|replace|rename|update\n"
                                  "      What becomes of a track whose MP3 exists when the track starts. skip\n"
                                  "      (the default): it is not encoded, its input and that MP3 stay as they\n"
                                  "      are, and a line \"skipped: INPUT: MP3 exists\" says so; a skipped\n"
                                  "      track does not make the exit status non-zero. replace: the MP3 is\n"
                                  "      replaced once the new one is complete. rename: the new MP3 is written\n"
                                  "      as \"NAME (2).mp3\" (or (3), ...), the first name that is free and not\n"
                                  "      an MP3 of this run, which its \"encoded:\" line names. update: only an\n"
                                  "      input that changed since its MP3 was made is encoded again (its MP3\n"
                                  "      replaced); the others are skipped with \"skipped: INPUT: MP3 is up to\n"
                                  "      date\". replace and update never replace a file that is not an MP3,\n"
                                  "      nor an MP3 made from another input; another program's MP3 is\n"
                                  "      replaced only by replace.\n"
                                  "  --dry-run\n"
                                  "      Write nothing (no MP3, no folder): print what a run would do, one line\n"
                                  "      per track, \"would encode: INPUT -> MP3\", \"would skip: INPUT: REASON\"\n"
                                  "      and \"would fail: INPUT: REASON\" (on the error output).\n"
                                  "  --shard K/N\n"
                                  "      Encode only share K of N (1 <= K <= N) of the inputs, for N machines\n"
                                  "      that each run the same command with their own K. The share of an input\n"
                                  "      is fixed by its path below its folder argument (a FILE's: its name; a\n"
                                  "      batch file's track: its input path), so every machine agrees and each\n"
                                  "      input is in exactly one share.\n"
                                  "  --cover                 an input without an embedded picture takes its\n"
                                  "      folder's cover.jpg, folder.jpg, front.jpg, cover.png, folder.png or\n"
                                  "      front.png (letter case ignored) as its MP3's front cover; that image is\n"
                                  "      also copied into the MP3's folder when it is another folder and has no\n"
                                  "      file of that name (a file there is never replaced)\n");
    for (const EncodeOptionTable::BladeBox *option : switches())
        text += QStringLiteral("  --%1, --no-%1\n      %2\n")
                    .arg(QString::fromLatin1(option->switchName), QString::fromLatin1(option->switchHelp));
    text += QStringLiteral("  -h, --help              show this text\n"
                           "\n"
                           "It prints \"encoded: INPUT -> MP3\" for each finished track (and\n"
                           "\"skipped: INPUT: REASON\") and \"failed: INPUT: MESSAGE\" on the error\n"
                           "output for each failed one; on a terminal the run's progress over all its\n"
                           "tracks is shown as well. A failed track does not stop the others, and no\n"
                           "input is deleted unless its MP3 holds all of its audio: one that is kept\n"
                           "for that reason is named in a line \"kept: INPUT: REASON\". With\n"
                           "--delete-after the inputs that go are moved to the Trash (unless\n"
                           "--no-trash). No MP3 written in the run is replaced. At the end one line on\n"
                           "the error output sums the run up: \"done: 12 encoded, 3 skipped, 0 kept,\n"
                           "1 failed in 4.2 s\", with --delete-after followed by \", 12 moved to the\n"
                           "Trash\" (\", 12 deleted\" with --no-trash) (with --dry-run: \"dry run: 12\n"
                           "would be encoded, 3 skipped, 1 failed in 0.3 s\").\n"
                           "\n"
                           "Exit status: 0 every track was encoded or skipped; 1 a track or a batch file\n"
                           "failed, or the encoder library could not be loaded; 2 bad options or no FILE;\n"
                           "3 a line could not be written (the output's reader went away, or its disk\n"
                           "is full): the run stopped as on SIGINT; 130 stopped by SIGINT or SIGTERM\n"
                           "(the encodes stop after their current chunk, their inputs are kept).\n"
                           "\n"
                           "A collection on shared storage can be encoded by several machines at once,\n"
                           "for example with GNU parallel:\n"
                           "  parallel --sshlogin host1,host2,host3,host4 marlisk --encode --shard {}/4 \\\n"
                           "      --existing update -o /shared/mp3 /shared/music ::: 1 2 3 4\n");
    return text.arg(QueueDriver::maxEncodeAtOnce()).arg(OutputNaming::fieldNames());
}

EncodeCommandLine::EncodeCommandLine(const Defaults &defaults, QIODevice *out, QIODevice *err, bool terminal)
    : m_defaults(defaults), m_out(out), m_err(err), m_terminal(terminal)
{}

void EncodeCommandLine::write(QIODevice *device, const QByteArray &bytes)
{
    if (device->write(bytes) == bytes.size() || m_reportLost)
        return;
    // A report that cannot be read is a run whose results are lost: it stops
    // here as on a stop signal, and the exit status says why.
    m_reportLost = true;
    m_reportError = device->errorString();
    if (m_stopRun)
        m_stopRun();
}

void EncodeCommandLine::print(QIODevice *device, const QString &line)
{
    if (m_progressShown) {
        // The progress line goes before anything else is printed.
        m_progressShown = false;
        write(m_err, "\r\033[K");
    }
    write(device, (line + QLatin1Char('\n')).toUtf8());
}

void EncodeCommandLine::showProgress(const QString &text)
{
    if (!m_terminal || (m_progressShown && text == m_lastProgress))
        return;
    m_progressShown = true;
    m_lastProgress = text;
    write(m_err, (QStringLiteral("\r\033[K") + text).toUtf8());
}

int EncodeCommandLine::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addOption(QCommandLineOption(QStringLiteral("encode")));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    const QCommandLineOption bitRateOption({QStringLiteral("b"), QStringLiteral("bitrate")}, QString(),
                                           QStringLiteral("KBITS"));
    const QCommandLineOption jobsOption({QStringLiteral("j"), QStringLiteral("jobs")}, QString(), QStringLiteral("N"));
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output-dir")}, QString(),
                                          QStringLiteral("DIR"));
    parser.addOption(bitRateOption);
    const QCommandLineOption vbrOption(QStringLiteral("V"), QString(), QStringLiteral("Q"));
    const QCommandLineOption abrOption(QStringLiteral("abr"), QString(), QStringLiteral("KBITS"));
    parser.addOption(vbrOption);
    parser.addOption(abrOption);
    parser.addOption(QCommandLineOption(QStringLiteral("replaygain")));
    parser.addOption(QCommandLineOption(QStringLiteral("no-replaygain")));
    parser.addOption(jobsOption);
    parser.addOption(outputOption);
    const QCommandLineOption existingOption(QStringLiteral("existing"), QString(), QStringLiteral("POLICY"));
    parser.addOption(existingOption);
    const QCommandLineOption patternOption(QStringLiteral("pattern"), QString(), QStringLiteral("TEXT"));
    parser.addOption(patternOption);
    const QCommandLineOption shardOption(QStringLiteral("shard"), QString(), QStringLiteral("K/N"));
    parser.addOption(shardOption);
    const QCommandLineOption dryRunOption(QStringLiteral("dry-run"));
    parser.addOption(dryRunOption);
    const QCommandLineOption coverOption(QStringLiteral("cover"));
    parser.addOption(coverOption);
    for (const EncodeOptionTable::BladeBox *option : switches()) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(option->switchName)));
        parser.addOption(QCommandLineOption(QStringLiteral("no-") + QString::fromLatin1(option->switchName)));
    }

    const auto usageError = [this](const QString &message) {
        print(m_err, QStringLiteral("marlisk: ") + message);
        print(m_err, QStringLiteral("Try 'marlisk --encode --help'."));
        return int(BadUsage);
    };
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        write(m_out, helpText().toUtf8());
        return m_reportLost ? ReportNotWritten : AllEncoded;
    }

    BladeOptionSet options = m_defaults.options;
    bool deletePermanently = m_defaults.deletePermanently;
    for (const EncodeOptionTable::BladeBox *option : switches()) {
        const QString name = QString::fromLatin1(option->switchName);
        const bool on = parser.isSet(name);
        const bool off = parser.isSet(QStringLiteral("no-") + name);
        if (on && off)
            return usageError(QStringLiteral("--%1 and --no-%1 contradict each other").arg(name));
        if (on || off)
            setBox(*option, on != option->switchNegates, options, deletePermanently);
    }
    std::optional<int> bitRate;
    if (parser.isSet(bitRateOption)) {
        bool ok = false;
        bitRate = parser.value(bitRateOption).toInt(&ok);
        if (!ok || *bitRate < 8 || *bitRate > 320)
            return usageError(QStringLiteral("bad bit rate '%1' (8 to 320 kbit/s)").arg(parser.value(bitRateOption)));
    }
    // One of -b, -V and --abr chooses the mode; none keeps the stored one.
    EncodeQuality quality = m_defaults.quality;
    if (int(parser.isSet(bitRateOption)) + int(parser.isSet(vbrOption)) + int(parser.isSet(abrOption)) > 1)
        return usageError(QStringLiteral("-b, -V and --abr contradict each other (choose one)"));
    if (bitRate)
        quality.mode = EncodeQuality::Cbr;
    if (parser.isSet(vbrOption)) {
        bool ok = false;
        const double value = parser.value(vbrOption).toDouble(&ok);
        if (!ok || !(value >= EncodeQuality::MinVbrQuality && value <= EncodeQuality::MaxVbrQuality))
            return usageError(
                QStringLiteral("bad VBR quality '%1' (0 to 9.999, 0 is best)").arg(parser.value(vbrOption)));
        quality.mode = EncodeQuality::Vbr;
        quality.vbrQuality = value;
    }
    if (parser.isSet(abrOption)) {
        bool ok = false;
        const int value = parser.value(abrOption).toInt(&ok);
        if (!ok || value < EncodeQuality::MinAbrBitRate || value > EncodeQuality::MaxAbrBitRate)
            return usageError(
                QStringLiteral("bad average bit rate '%1' (8 to 320 kbit/s)").arg(parser.value(abrOption)));
        quality.mode = EncodeQuality::Abr;
        quality.abrBitRate = quint16(value);
    }
    if (parser.isSet(QStringLiteral("replaygain")) && parser.isSet(QStringLiteral("no-replaygain")))
        return usageError(QStringLiteral("--replaygain and --no-replaygain contradict each other"));
    if (parser.isSet(QStringLiteral("replaygain")) || parser.isSet(QStringLiteral("no-replaygain")))
        quality.replayGain = parser.isSet(QStringLiteral("replaygain"));
    int jobs = std::clamp(m_defaults.jobs, 1, QueueDriver::maxEncodeAtOnce());
    if (parser.isSet(jobsOption)) {
        bool ok = false;
        jobs = parser.value(jobsOption).toInt(&ok);
        if (!ok || jobs < 1 || jobs > QueueDriver::maxEncodeAtOnce())
            return usageError(QStringLiteral("bad number of jobs '%1' (1 to %2)")
                                  .arg(parser.value(jobsOption))
                                  .arg(QueueDriver::maxEncodeAtOnce()));
    }
    QString outputFolder;
    if (parser.isSet(outputOption)) {
        if (m_undecodable.contains(parser.value(outputOption)))
            return usageError(QStringLiteral("output folder '%1': %2")
                                  .arg(m_undecodable.value(parser.value(outputOption)), nameNotUtf8Reason()));
        const QFileInfo folder(parser.value(outputOption));
        if (!folder.isDir())
            return usageError(QStringLiteral("no such folder '%1'").arg(parser.value(outputOption)));
        outputFolder = folder.absoluteFilePath() + QLatin1Char('/');
    }
    // Never an MP3 that was there before the run replaced unless asked for.
    QueueDriver::ExistingMp3 existing = QueueDriver::ExistingMp3::Skip;
    if (parser.isSet(existingOption)) {
        const QString value = parser.value(existingOption);
        if (value == QLatin1String("replace"))
            existing = QueueDriver::ExistingMp3::Replace;
        else if (value == QLatin1String("rename"))
            existing = QueueDriver::ExistingMp3::Rename;
        else if (value == QLatin1String("update"))
            existing = QueueDriver::ExistingMp3::Update;
        else if (value != QLatin1String("skip"))
            return usageError(QStringLiteral("bad --existing '%1' (skip, replace, rename or update)").arg(value));
    }
    const QString pattern = parser.value(patternOption);
    if (parser.isSet(patternOption)) {
        if (const QString error = OutputNaming::patternError(pattern); !error.isEmpty())
            return usageError(QStringLiteral("bad --pattern '%1': %2").arg(pattern, error));
    }
    std::optional<CollectionShard> shard;
    if (parser.isSet(shardOption)) {
        shard = CollectionShard::parse(parser.value(shardOption));
        if (!shard)
            return usageError(
                QStringLiteral("bad --shard '%1' (K/N, 1 <= K <= N, as 2/4)").arg(parser.value(shardOption)));
    }
    const bool dryRun = parser.isSet(dryRunOption);
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return usageError(QStringLiteral("no FILE to encode"));

    // From here on a stop signal ends the command: before the run through the
    // flag, during it through the event loop as well.
    bool interrupted = false;
    StopSignals stopSignals([&] {
        interrupted = true;
        if (m_stopRun)
            m_stopRun();
    });
    int encoded = 0;
    int skipped = 0;
    int trackCount = 0;
    const auto stopped = [&] {
        if (stopSignalled.load())
            interrupted = true;
        if (m_progressShown) {
            m_progressShown = false;
            write(m_err, "\r\033[K");
        }
        if (interrupted) {
            print(m_err, QStringLiteral("marlisk: stopped; %1 of %2 tracks encoded").arg(encoded).arg(trackCount));
            return int(Interrupted);
        }
        print(m_err, QStringLiteral("marlisk: stopped: a line could not be written (%1); %2 of %3 tracks encoded")
                         .arg(m_reportError)
                         .arg(encoded)
                         .arg(trackCount));
        return int(ReportNotWritten);
    };

    // The tracks, in the order given; a batch file's in its own order, a
    // folder's in the collection's sorted order.
    QElapsedTimer clock;
    clock.start();
    TrackLists lists;
    int failures = 0;
    std::vector<TrackPtr> tracks;
    OutputPlan plan;
    plan.setPattern(pattern);
    plan.setMakeFolders(!dryRun);
    // A track made here from a file of a folder argument (relativeFolder: its
    // folder below that argument, "" or ending in "/") or from a file argument.
    const auto addPlanned = [&](const QString &path, const QString &treeFolder, const QString &relativeFolder,
                                const QString &recordName) {
        TrackPtr track = MakeTrackFromFile(path);
        track->EncodeBitRate = bitRate.value_or(m_defaults.bitRate);
        if (!outputFolder.isEmpty())
            track->OutputPathName = outputFolder + (pattern.isEmpty() ? treeFolder + relativeFolder : QString());
        if (!pattern.isEmpty())
            track->setOutputFileName(QString());
        plan.add(track.get(), recordName);
        tracks.push_back(std::move(track));
    };
    for (const QString &file : files) {
        if (stopSignalled.load())
            return stopped();
        const QString path = QFileInfo(file).absoluteFilePath();
        const auto undecodable = m_undecodable.constFind(file);
        const InputIntake intake =
            undecodable == m_undecodable.cend() ? intakeOf(path) : InputIntake{InputKind::Refused, nameNotUtf8Reason()};
        if (intake.kind == InputKind::NotAFile && QFileInfo(path).isDir()) {
            // A collection: DIR/a/b/x.flac goes to OUT/DIR/a/b/x.mp3.
            const QString folder = QDir::cleanPath(path);
            const QString treeFolder = QDir(folder).dirName() + QLatin1Char('/');
            const QStringList found = CollectionWalk::audioFiles(folder, &stopSignalled);
            for (const QString &relative : found) {
                if (shard && !shard->takes(relative))
                    continue;
                const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
                addPlanned(folder + QLatin1Char('/') + relative, treeFolder, relative.left(slash + 1), relative);
            }
        } else if (!intake.isTrack() && intake.kind != InputKind::BatchFile) {
            const QString shown = undecodable == m_undecodable.cend() ? file : undecodable.value();
            print(m_err, QStringLiteral("failed: %1: %2").arg(shown, intake.reason));
            ++failures;
        } else if (intake.kind == InputKind::BatchFile) {
            std::vector<TrackPtr> batch = BatchFile::ReadBatchFile(path, &stopSignalled);
            if (stopSignalled.load())
                return stopped(); // the reading ended part way
            if (batch.empty()) {
                print(m_err, QStringLiteral("failed: %1: no tracks read from this batch file").arg(file));
                ++failures;
            }
            for (TrackPtr &track : batch) {
                if (shard && !shard->takes(track->inputPath()))
                    continue;
                if (bitRate)
                    track->EncodeBitRate = *bitRate;
                if (!outputFolder.isEmpty())
                    track->OutputPathName = outputFolder;
                tracks.push_back(std::move(track));
            }
        } else if (!shard || shard->takes(QFileInfo(path).fileName())) {
            addPlanned(path, QString(), QString(), QFileInfo(path).fileName());
        }
    }
    trackCount = int(tracks.size());
    if (stopSignalled.load() || m_reportLost)
        return stopped();
    const auto seconds = [&clock] { return QString::number(double(clock.elapsed()) / 1000.0, 'f', 1); };
    if (dryRun) {
        dryRunReport(tracks, plan, existing, failures);
        print(m_err, QStringLiteral("dry run: %1 would be encoded, %2 skipped, %3 failed in %4 s")
                         .arg(m_dryEncoded)
                         .arg(m_drySkipped)
                         .arg(failures)
                         .arg(seconds()));
        return m_reportLost ? ReportNotWritten : failures == 0 ? AllEncoded : NotAllEncoded;
    }
    lists.Queue()->addAll(std::move(tracks));

    QueueDriver driver(
        &lists, [](const QString &, const QString &) { return false; },
        [this, &failures](const QString &message) {
            print(m_err, QStringLiteral("marlisk: ") + message);
            ++failures;
        });
    driver.setContinueAfterFailure(true);
    driver.setBladeOptions(options);
    driver.setQuality(quality);
    driver.setEncodeAtOnce(jobs);
    driver.setLibraryLocation(m_libraryLocation);
    driver.setExistingMp3(existing);
    driver.setCoverFromFolder(parser.isSet(coverOption));
    driver.setDeletePermanently(deletePermanently);
    driver.setStopFlag(&stopSignalled);
    // Names from the pattern and the output tree's folders, each as its
    // track is about to start.
    driver.setTrackPreparation(plan.preparation());
    int kept = 0;

    QObject::connect(&driver, &QueueDriver::trackFinished, [&](const QString &input, const QString &output) {
        print(m_out, QStringLiteral("encoded: %1 -> %2").arg(input, output));
        ++encoded;
    });
    QObject::connect(&driver, &QueueDriver::trackSkipped,
                     [&](const QString &input, const QString &, const QString &reason) {
                         print(m_out, QStringLiteral("skipped: %1: %2").arg(input, reason));
                         ++skipped;
                     });
    QObject::connect(&driver, &QueueDriver::inputKept, [&](const QString &input, const QString &reason) {
        print(m_err, QStringLiteral("kept: %1: %2").arg(input, reason));
        ++kept;
    });
    int removed = 0;
    QObject::connect(&driver, &QueueDriver::inputRemoved, [&](const QString &, bool) { ++removed; });
    QObject::connect(&driver, &QueueDriver::trackFailed, [&](const QString &input, const QString &message) {
        print(m_err, QStringLiteral("failed: %1: %2").arg(input, message));
        ++failures;
    });
    QObject::connect(&driver, &QueueDriver::runStatusChanged, [&](const RunStatus &status) {
        if (!status.running)
            return;
        QString text =
            QStringLiteral("[%1%] %2/%3 tracks").arg(status.percent, 3).arg(status.tracksDone).arg(status.tracksInRun);
        if (status.secondsLeft >= 0)
            text += QStringLiteral(", %1 left").arg(RunStatus::timeText(status.secondsLeft));
        showProgress(text);
    });

    QEventLoop loop;
    QObject::connect(&driver, &QueueDriver::runFinished, &loop, &QEventLoop::quit);
    // A stop signal or a lost line: every encode stops after its current
    // chunk and no input of an unfinished track is deleted. It may come from
    // inside one of the driver's signals, which Shutdown allows.
    m_stopRun = [&] {
        driver.Shutdown();
        loop.quit();
    };
    const auto forgetStop = qScopeGuard([this] { m_stopRun = nullptr; });
    driver.startEncoding();
    if (!stopSignalled.load() && !m_reportLost && driver.isEncoding())
        loop.exec();
    // A signal that came while the driver took tracks from the Queue may have
    // been seen through the flag only (its byte is left in the pipe, unread),
    // and the run may have ended by itself after it.
    if (stopSignalled.load() || m_reportLost) {
        driver.Shutdown();
        return stopped();
    }
    if (m_progressShown) {
        m_progressShown = false;
        write(m_err, "\r\033[K");
    }
    const int notThrough = trackCount - encoded - skipped;
    // Where the inputs went, after what scripts read before.
    const QString went = !options.contains(boDeleteAfter) ? QString()
                         : deletePermanently              ? QStringLiteral(", %1 deleted").arg(removed)
                                                          : QStringLiteral(", %1 moved to the Trash").arg(removed);
    print(m_err, QStringLiteral("done: %1 encoded, %2 skipped, %3 kept, %4 failed in %5 s%6")
                     .arg(encoded)
                     .arg(skipped)
                     .arg(kept)
                     .arg(std::max(failures, notThrough))
                     .arg(seconds())
                     .arg(went));
    if (m_reportLost)
        return ReportNotWritten;
    return failures == 0 && encoded + skipped == trackCount ? AllEncoded : NotAllEncoded;
}

void EncodeCommandLine::dryRunReport(std::vector<TrackPtr> &tracks, OutputPlan &plan, QueueDriver::ExistingMp3 existing,
                                     int &failures)
{
    // What the queue driver would do with each track in turn, in its order:
    // the same preparation and the same decision, with the MP3s the run would
    // have written counted as written; nothing is written or made.
    m_dryEncoded = m_drySkipped = 0;
    QHash<QString, QString> written; // by sameFileKey: the input
    for (TrackPtr &track : tracks) {
        if (stopSignalled.load() || m_reportLost)
            return;
        const QString in = track->inputPath();
        const QueueDriver::Preparation prepared = plan.prepare(*track);
        const TrackDecision decision = decideTrackOnDisk(
            in, track->outputPath(), prepared.recordName, existing,
            [&](const QString &output) -> std::optional<RunWriter> {
                const auto found = written.constFind(sameFileKey(output));
                if (found == written.cend())
                    return std::nullopt;
                return RunWriter{found.value(), false};
            },
            [&](const QString &path) { return written.contains(sameFileKey(path)); });
        switch (decision.action) {
        case TrackDecision::Action::Fail:
            print(m_err, QStringLiteral("would fail: %1: %2").arg(in, decision.reason));
            ++failures;
            break;
        case TrackDecision::Action::Skip:
            print(m_out, QStringLiteral("would skip: %1: %2").arg(in, decision.reason));
            ++m_drySkipped;
            break;
        case TrackDecision::Action::Encode:
        case TrackDecision::Action::Replace:
        case TrackDecision::Action::Rename:
            written.insert(sameFileKey(decision.output), in);
            print(m_out, QStringLiteral("would encode: %1 -> %2").arg(in, decision.output));
            ++m_dryEncoded;
            break;
        }
    }
}

int EncodeCommandLine::runArgv(const QList<QByteArray> &argv)
{
    QStringList arguments;
    m_undecodable.clear();
    for (const QByteArray &argument : argv) {
        const QString decoded = QFile::decodeName(argument);
        if (!nameSurvivesDecoding(argument))
            m_undecodable.insert(decoded, shownName(argument));
        arguments << decoded;
    }
    return run(arguments);
}

int EncodeCommandLine::main(const QList<QByteArray> &argv)
{
#ifdef Q_OS_UNIX
    // A reader that went away ("| head -1") fails the write with EPIPE, which
    // stops the run in order, instead of killing the program mid-encode.
    ::signal(SIGPIPE, SIG_IGN);
#endif
    // On the descriptors themselves, not through stdio's buffers: each line
    // reaches a pipe as soon as its track is through.
    QFile out;
    QFile err;
    if (!out.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !err.open(2, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return NotAllEncoded;
#ifdef Q_OS_UNIX
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
#else
    const bool terminal = false;
#endif
    EncodeCommandLine command(storedDefaults(), &out, &err, terminal);
    return command.runArgv(argv);
}
