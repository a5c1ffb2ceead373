#include "cli/EncodeCommandLine.h"

#include "cli/EncodeHelp.h"
#include "cli/EncodeRequest.h"
#include "cli/RunReport.h"
#include "cli/StopSignals.h"
#include "cli/WatchRun.h"
#include "options/EncodeOptionTable.h"
#include "queue/MirrorPrune.h"
#include "queue/Mp3Copy.h"
#include "queue/OutputPlan.h"
#include "queue/QueueDriver.h"
#include "queue/TrackDecision.h"
#include "scan/TrackGathering.h"
#include "tracks/InputIntake.h"
#include "tracks/TrackLists.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cstring>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

bool EncodeCommandLine::isRequested(int argc, char **argv)
{
    return argc > 1 && std::strcmp(argv[1], "--encode") == 0;
}

EncodeChoices EncodeCommandLine::storedDefaults()
{
    return storedEncodeChoices();
}

QString EncodeCommandLine::helpText()
{
    return encodeHelpText();
}

EncodeCommandLine::EncodeCommandLine(const EncodeChoices &defaults, QIODevice *out, QIODevice *err, bool terminal)
    : m_defaults(defaults), m_out(out), m_err(err), m_terminal(terminal)
{}

EncodeCommandLine::~EncodeCommandLine() = default;

int EncodeCommandLine::run(const QStringList &arguments)
{
    m_report = std::make_unique<RunReport>(m_out, m_err, m_terminal);
    m_report->setOnLost([this] {
        if (m_stopRun)
            m_stopRun();
    });
    const ParsedRequest parsed = parseEncodeRequest(arguments, m_defaults, m_undecodable);
    if (!parsed.request) {
        m_report->usageError(parsed.error);
        return BadUsage;
    }
    const EncodeRequest &request = *parsed.request;
    if (request.help) {
        m_report->text(helpText());
        return m_report->isLost() ? ReportNotWritten : AllEncoded;
    }

    // From here on a stop signal ends the command: before the run through the
    // flag, during it through the event loop as well.
    m_interrupted = false;
    StopSignals stopSignals([this] {
        m_interrupted = true;
        if (m_stopRun)
            m_stopRun();
    });
    QElapsedTimer clock;
    clock.start();
    // Watched from before the gathering: nothing that arrives during the run is missed.
    std::unique_ptr<WatchRun> watch;
    if (request.choices.watch)
        watch = std::make_unique<WatchRun>(request.files, m_undecodable, m_watchTiming);
    GatherOptions gather;
    gather.shard = request.shard;
    gather.copyMp3 = request.choices.copyMp3;
    gather.undecodable = m_undecodable;
    gather.stop = StopSignals::flag();
    TrackGathering gathering = gatherTracks(request.files, gather);
    for (const Refusal &refusal : gathering.refused)
        m_report->failed(refusal.shownPath, refusal.reason);
    m_report->passedOver(gathering.passedOver, request.choices.verbose);
    if (gathering.stopped || m_report->isLost())
        return stopped(0);

    OutputPlan plan;
    plan.setPattern(request.choices.namePattern);
    plan.setMakeFolders(!request.choices.dryRun);
    std::vector<TrackPtr> tracks = planTracks(gathering, request, plan);
    const int trackCount = int(tracks.size());
    const auto seconds = [&clock] { return QString::number(double(clock.elapsed()) / 1000.0, 'f', 1); };
    // The mirror's strays go before the tracks, so a new input may take the
    // name a vanished one's MP3 had.
    DecisionPreview preview(request.choices.existing);
    if (request.choices.prune) {
        if (gathering.folders.isEmpty()) {
            m_report->usageError(QStringLiteral("--prune needs a FOLDER argument"));
            return BadUsage;
        }
        prune(gathering.folders, request.choices, preview);
        if (StopSignals::raised() || m_report->isLost())
            return stopped(0);
    }
    if (request.choices.dryRun) {
        dryRun(tracks, plan, preview);
        copyMp3s(gathering.copies, request.choices, &preview);
        m_report->dryRunDone(seconds());
        return m_report->isLost() ? ReportNotWritten : m_report->failedCount() == 0 ? AllEncoded : NotAllEncoded;
    }
    if (!encode(std::move(tracks), plan, request.choices))
        return stopped(trackCount);
    const EncodeChoices &choices = request.choices;
    copyMp3s(gathering.copies, choices, nullptr);
    if (StopSignals::raised() || m_report->isLost())
        return stopped(trackCount);
    m_report->done(trackCount, seconds(), choices.bladeOptions.contains(boDeleteAfter), choices.deletePermanently);
    if (m_report->isLost())
        return ReportNotWritten;
    if (watch)
        return keepWatching(*watch, request);
    const bool allThrough = m_report->encodedCount() + m_report->skippedCount() == trackCount;
    return m_report->failedCount() == 0 && allThrough ? AllEncoded : NotAllEncoded;
}

std::vector<TrackPtr> EncodeCommandLine::planTracks(TrackGathering &gathering, const EncodeRequest &request,
                                                    OutputPlan &plan)
{
    // The tracks in the order given; a batch file's in its own order, a
    // folder's in the collection's sorted order.
    const EncodeChoices &choices = request.choices;
    std::vector<TrackPtr> tracks;
    for (GatheredTrack &gathered : gathering.tracks) {
        TfileInfo &track = *gathered.track;
        if (gathered.fromBatchFile) {
            // A batch file's track keeps its own bit rate unless -b says otherwise.
            if (request.isGiven(EncodeOptionTable::BitRate))
                track.EncodeBitRate = choices.bitRate;
            if (!choices.outputFolder.isEmpty())
                track.OutputPathName = choices.outputFolder;
        } else {
            track.EncodeBitRate = choices.bitRate;
            if (!choices.outputFolder.isEmpty())
                track.OutputPathName =
                    choices.outputFolder +
                    (choices.namePattern.isEmpty() ? gathered.treeFolder + gathered.relativeFolder : QString());
            if (!choices.namePattern.isEmpty())
                track.setOutputFileName(QString());
            plan.add(&track, gathered.recordName);
        }
        tracks.push_back(std::move(gathered.track));
    }
    return tracks;
}

void EncodeCommandLine::prune(const QStringList &folders, const EncodeChoices &choices, DecisionPreview &preview)
{
    RunReport *report = m_report.get();
    report->setPruning(true);
    MirrorPrune mirror(choices.outputFolder, folders);
    const bool dryRun = choices.dryRun;
    const bool verbose = choices.verbose;
    mirror.run(
        dryRun, choices.deletePermanently,
        [&](const MirrorPrune::Step &step) {
            if (!step.remove) {
                if (verbose && !step.keptBecause.isEmpty())
                    report->notRemoved(step.mp3, step.keptBecause);
            } else if (dryRun) {
                report->wouldPrune(step.mp3);
                preview.assumeRemoved(step.mp3);
            } else if (step.removal.removed()) {
                report->pruned(step.mp3);
            } else {
                report->failed(step.mp3, QStringLiteral("not removed: ") + step.removal.reason);
            }
        },
        StopSignals::flag());
}

void EncodeCommandLine::copyMp3s(const std::vector<GatheredCopy> &copies, const EncodeChoices &choices,
                                 DecisionPreview *preview)
{
    // After the tracks, so an MP3 one of them wrote is never taken for a copy's.
    RunReport *report = m_report.get();
    report->setCopying(choices.copyMp3);
    const RunWriterLookup writtenInRun = [this](const QString &path) -> std::optional<RunWriter> {
        const auto found = m_written.constFind(sameFileKey(path));
        if (found == m_written.cend())
            return std::nullopt;
        return RunWriter{found.value(), false};
    };
    // An output folder inside a FOLDER holds MP3s of ours and copies: they
    // are never copied again, or each run would nest the tree once more.
    const QString outputKey = sameFileKey(QDir::cleanPath(choices.outputFolder));
    for (const GatheredCopy &copy : copies) {
        if (StopSignals::raised() || report->isLost())
            return;
        if (sameFileKey(copy.source).startsWith(outputKey + QLatin1Char('/')))
            continue;
        const QString target = QDir::toNativeSeparators(choices.outputFolder + copy.treeFolder + copy.relativeFolder +
                                                        QFileInfo(copy.source).fileName());
        const TrackDecision decision =
            preview ? preview->decideCopy(copy.source, target)
                    : decideCopyOnDisk(copy.source, target, choices.existing, writtenInRun,
                                       [this](const QString &path) { return m_written.contains(sameFileKey(path)); });
        if (decision.action == TrackDecision::Action::Skip) {
            if (preview)
                report->wouldSkip(copy.source, decision.reason);
            else
                report->skipped(copy.source, decision.reason);
            continue;
        }
        if (decision.action == TrackDecision::Action::Fail) {
            if (preview)
                report->wouldFail(copy.source, decision.reason);
            else
                report->failed(copy.source, decision.reason);
            continue;
        }
        if (preview) {
            report->wouldCopy(copy.source, decision.output);
            continue;
        }
        if (decision.output.contains(QLatin1Char('/')))
            QDir().mkpath(QFileInfo(decision.output).absolutePath());
        const QString error = copyMp3(copy.source, decision.output, decision.action == TrackDecision::Action::Replace,
                                      StopSignals::flag());
        if (!error.isEmpty()) {
            report->failed(copy.source, error);
            continue;
        }
        m_written.insert(sameFileKey(decision.output), copy.source);
        report->copied(copy.source, decision.output);
    }
}

void EncodeCommandLine::dryRun(std::vector<TrackPtr> &tracks, OutputPlan &plan, DecisionPreview &preview)
{
    // What the queue driver would do with each track in turn, in its order:
    // the same preparation and the same decision, with the MP3s the run would
    // have written counted as written; nothing is written or made.
    for (TrackPtr &track : tracks) {
        if (StopSignals::raised() || m_report->isLost())
            return;
        const QString in = track->inputPath();
        const QueueDriver::Preparation prepared = plan.prepare(*track);
        const TrackDecision decision = preview.decide(in, track->outputPath(), prepared.recordName);
        switch (decision.action) {
        case TrackDecision::Action::Fail:
            m_report->wouldFail(in, decision.reason);
            break;
        case TrackDecision::Action::Skip:
            m_report->wouldSkip(in, decision.reason);
            break;
        case TrackDecision::Action::Encode:
        case TrackDecision::Action::Replace:
        case TrackDecision::Action::Rename:
            m_report->wouldEncode(in, decision.output);
            break;
        }
    }
}

bool EncodeCommandLine::encode(std::vector<TrackPtr> tracks, OutputPlan &plan, const EncodeChoices &choices)
{
    TrackLists lists;
    lists.Queue()->addAll(std::move(tracks));
    QueueDriver driver(
        &lists, [](const QString &, const QString &) { return false; },
        [this](const QString &message) { m_report->runFailed(message); });
    driver.setContinueAfterFailure(true);
    driver.setBladeOptions(choices.bladeOptions);
    driver.setQuality(choices.quality);
    driver.setEncodeAtOnce(choices.encodeAtOnce);
    driver.setLibraryLocation(m_libraryLocation);
    driver.setExistingMp3(choices.existing);
    driver.setCoverFromFolder(choices.coverFromFolder);
    driver.setDeletePermanently(choices.deletePermanently);
    driver.setStopFlag(StopSignals::flag());
    // Names from the pattern and the output tree's folders, each as its
    // track is about to start.
    driver.setTrackPreparation(plan.preparation());

    RunReport *report = m_report.get();
    m_written.clear();
    QObject::connect(&driver, &QueueDriver::trackFinished, [this, report](const QString &input, const QString &output) {
        m_written.insert(sameFileKey(output), input);
        report->encoded(input, output);
    });
    QObject::connect(
        &driver, &QueueDriver::trackSkipped,
        [report](const QString &input, const QString &, const QString &reason) { report->skipped(input, reason); });
    QObject::connect(&driver, &QueueDriver::inputKept,
                     [report](const QString &input, const QString &reason) { report->kept(input, reason); });
    QObject::connect(&driver, &QueueDriver::inputRemoved, [report](const QString &, bool) { report->inputRemoved(); });
    QObject::connect(&driver, &QueueDriver::trackFailed,
                     [report](const QString &input, const QString &message) { report->failed(input, message); });
    // An album's gain that could not be written leaves its MP3s whole, with
    // their track gain; the run counts it as a failure.
    QObject::connect(&driver, &QueueDriver::albumGainFailed,
                     [report](const QString &output, const QString &message) { report->failed(output, message); });
    QObject::connect(&driver, &QueueDriver::runStatusChanged,
                     [report](const RunStatus &status) { report->progress(status); });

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
    if (!StopSignals::raised() && !m_report->isLost() && driver.isEncoding())
        loop.exec();
    // A signal that came while the driver took tracks from the Queue may have
    // been seen through the flag only (its byte is left in the pipe, unread),
    // and the run may have ended by itself after it.
    if (StopSignals::raised() || m_report->isLost()) {
        driver.Shutdown();
        return false;
    }
    return true;
}

int EncodeCommandLine::stopped(int tracks)
{
    const bool interrupted = m_interrupted || StopSignals::raised();
    m_report->stopped(tracks, interrupted);
    return interrupted ? Interrupted : ReportNotWritten;
}

int EncodeCommandLine::keepWatching(WatchRun &watch, const EncodeRequest &request)
{
    // Between batches a stop signal or a lost line ends the watch; during one,
    // the run under way as encode() stops it.
    const std::function<void()> stopWatch = [&watch] { watch.stop(); };
    m_stopRun = stopWatch;
    const auto forgetStop = qScopeGuard([this] { m_stopRun = nullptr; });
    watch.exec(*m_report, request.choices.verbose, [&](TrackGathering &gathering) {
        OutputPlan plan;
        plan.setPattern(request.choices.namePattern);
        std::vector<TrackPtr> tracks = planTracks(gathering, request, plan);
        const bool through = encode(std::move(tracks), plan, request.choices);
        m_stopRun = stopWatch;
        return through;
    });
    const bool interrupted = m_interrupted || StopSignals::raised();
    m_report->watchStopped(interrupted, watch.unwatchedCount());
    return interrupted ? Interrupted : ReportNotWritten;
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
