#include "app/WindowRun.h"

#include "app/DoneOutcomeDelegate.h"
#include "app/FileListsPane.h"
#include "app/QueueProgressDelegate.h"
#include "app/RunProgressPanel.h"
#include "app/SettingsPages.h"
#include "app/StatusBarPane.h"
#include "app/TrackDetailsPanel.h"
#include "app/TrackListView.h"
#include "dialogs/RunPreviewDialog.h"
#include "queue/MirrorPrune.h"
#include "queue/OutputPlan.h"
#include "queue/QueueDriver.h"
#include "queue/RunStatus.h"
#include "tracks/OutputNaming.h"
#include "tracks/TfileInfo.h"
#include "tracks/TrackList.h"
#include "tracks/TrackLists.h"
#include "widgets/DialogHost.h"
#include "widgets/Prompt.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QThread>

#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

WindowRun::WindowRun(TrackLists *lists, Prompt *prompt, SettingsPages *pages, StatusBarPane *statusBar,
                     FileListsPane *files, std::function<TrackDetailsPanel *()> detailsPanel, QObject *parent)
    : QObject(parent), m_lists(lists), m_prompt(prompt), m_pages(pages), m_detailsPanel(std::move(detailsPanel)),
      m_plan(std::make_shared<OutputPlan>())
{
    m_driver = new QueueDriver(
        lists,
        [this](const QString &text, const QString &caption) {
            const bool yes = m_prompt->askYesNo(text, caption);
            // A run's time starts once it is answered ("Add all of Holding?").
            if (m_counting && !m_driver->runStatus().running)
                m_clock.start();
            return yes;
        },
        [this](const QString &message) {
            // A failure the driver shows at once is not reported again when the run ends.
            m_shownErrors << message;
            m_prompt->showError(message);
        },
        this);
    // A track the run's decision refuses (the preview's "fail") goes to Done
    // with why, and the run goes on; the run's end names every such track.
    m_driver->setRefusedTracksToDone(true);
    connect(m_driver, &QueueDriver::versionTextChanged, pages->stxtDLLVersion(), &QLabel::setText);
    connect(m_driver, &QueueDriver::statusTextChanged, this, &WindowRun::statusTextChanged);
    connect(m_driver, &QueueDriver::gaugeChanged, statusBar->gauge(), &QProgressBar::setValue);
    // Several tracks at once: the run's progress in the status bar and the
    // title, each encoding track's percentage in the Queue.
    connect(m_driver, &QueueDriver::runStatusChanged, statusBar->runPanel(), &RunProgressPanel::showRunStatus);
    // Done shows each track's outcome as an icon, its tooltip says why.
    TrackListView *done = files->hlstbxFilesDone();
    done->setItemDelegate(new DoneOutcomeDelegate(done));
    TrackListView *queue = files->hlstbxFilesQueue();
    m_queueView = queue;
    queue->setItemDelegate(new QueueProgressDelegate(queue, m_driver));
    connect(m_driver, &QueueDriver::trackProgressChanged, queue->viewport(), qOverload<>(&QWidget::update));

    // Each track is named as it starts, from the choices of that moment.
    m_plan->setNameUnnamedTracks(true);
    m_driver->setTrackPreparation(
        [this](TfileInfo &track) { return prepareTrack(track, m_pages->choices(), *m_plan, true); });
    // The run's counts, for the summary the status bar shows when it ends:
    // "Encoding ..." never stays behind.
    connect(m_driver, &QueueDriver::trackFinished, this, [this] { ++m_counts.encoded; });
    // Delete-after was asked for, but the input may hold more than its MP3.
    connect(m_driver, &QueueDriver::inputKept, this, [this](const QString &input, const QString &reason) {
        ++m_counts.kept;
        m_keptInputs << QStringLiteral("%1: %2").arg(input, reason);
    });
    connect(m_driver, &QueueDriver::trackSkipped, this, [this] { ++m_counts.skipped; });
    connect(m_driver, &QueueDriver::inputRemoved, this,
            [this](const QString &, bool movedToTrash) { ++(movedToTrash ? m_counts.trashed : m_counts.deleted); });
    connect(m_driver, &QueueDriver::trackFailed, this, [this](const QString &, const QString &message) {
        ++m_counts.failed;
        m_failures << message;
    });
    connect(m_driver, &QueueDriver::trackCancelled, this, [this] { ++m_counts.cancelled; });
    connect(m_driver, &QueueDriver::runFinished, this, &WindowRun::endCounting);
    applyChoices(pages->choices());
    connect(pages, &SettingsPages::choicesChanged, this, &WindowRun::applyChoices);
}

void WindowRun::startTracks()
{
    if (!m_counting)
        beginCounting();
    m_driver->startEncoding();
    // Every track was skipped or refused at once (a run over a tree that is
    // up to date), or there was nothing to do.
    if (m_counting && !m_driver->runStatus().running)
        endCounting();
}

void WindowRun::beginCounting()
{
    m_counting = true;
    m_counts = Counts();
    m_failures.clear();
    m_keptInputs.clear();
    m_shownErrors.clear();
    m_clock.start();
    // Each run names its tracks afresh.
    m_plan = std::make_shared<OutputPlan>();
    m_plan->setNameUnnamedTracks(true);
}

void WindowRun::endCounting()
{
    if (!m_counting)
        return;
    m_counting = false;
    m_lastRunMs = m_clock.isValid() ? m_clock.elapsed() : 0;
    m_plan = std::make_shared<OutputPlan>();
    m_plan->setNameUnnamedTracks(true);
    const Counts none;
    if (m_counts.encoded == none.encoded && m_counts.skipped == none.skipped && m_counts.failed == none.failed &&
        m_counts.cancelled == none.cancelled)
        return; // nothing was queued: the status bar keeps what it says
    emit statusTextChanged(summaryText());
    // One message for the whole run rather than a box for each track.
    QStringList failures;
    for (const QString &failure : std::as_const(m_failures)) {
        if (!m_shownErrors.contains(failure))
            failures << failure;
    }
    constexpr int shownAtMost = 15;
    const auto listed = [](const QStringList &lines) {
        QStringList shown = lines.mid(0, shownAtMost);
        if (lines.size() > shownAtMost)
            shown << QStringLiteral("... and %1 more (see Done)").arg(lines.size() - shownAtMost);
        return shown.join(QLatin1Char('\n'));
    };
    QStringList parts;
    if (!failures.isEmpty())
        parts << (failures.size() == 1 ? QStringLiteral("A track was not encoded:")
                                       : QStringLiteral("%1 tracks were not encoded:").arg(failures.size())) +
                     QLatin1Char('\n') + listed(failures);
    if (!m_keptInputs.isEmpty())
        parts << (m_keptInputs.size() == 1
                      ? QStringLiteral("An input is kept after its encode:")
                      : QStringLiteral("%1 inputs are kept after their encode:").arg(m_keptInputs.size())) +
                     QLatin1Char('\n') + listed(m_keptInputs);
    m_failures.clear();
    m_keptInputs.clear();
    m_shownErrors.clear();
#ifdef __GLIBC__
    // A long run's bookkeeping (every MP3 it wrote, the tracks still to
    // start) is freed by now, spread over the heap among the records that
    // stay; the C library keeps such pages unless asked to give them back.
    malloc_trim(0);
#endif
    if (!parts.isEmpty())
        m_prompt->showError(parts.join(QStringLiteral("\n\n")));
}

WindowRun::~WindowRun()
{
    // A prune under way ends before the window goes: it removes a file at a
    // time, and the tracks it came before no longer start.
    if (m_pruneThread) {
        m_pruneThread->wait();
        delete m_pruneThread;
    }
}

QString WindowRun::summaryText() const
{
    // As the command line's closing line, short enough for the status bar:
    // the counts that are not 0. Kept tracks were encoded too; that count
    // says how many inputs stayed.
    QStringList counts{QStringLiteral("%1 encoded").arg(m_counts.encoded)};
    const std::pair<int, const char *> others[] = {{m_counts.skipped, "skipped"},
                                                   {m_counts.kept, "kept"},
                                                   {m_counts.failed, "failed"},
                                                   {m_counts.cancelled, "cancelled"}};
    for (const auto &[count, what] : others) {
        if (count > 0)
            counts << QStringLiteral("%1 %2").arg(count).arg(QLatin1String(what));
    }
    QString text = QStringLiteral("Done: %1 in %2 s")
                       .arg(counts.join(QStringLiteral(", ")), QString::number(double(m_lastRunMs) / 1000.0, 'f', 1));
    // The inputs that went, as the command line tells them.
    if (m_counts.trashed > 0)
        text += QStringLiteral(", %1 moved to the Trash").arg(m_counts.trashed);
    if (m_counts.deleted > 0)
        text += QStringLiteral(", %1 deleted").arg(m_counts.deleted);
    if (m_pruned >= 0)
        text += QStringLiteral(", %1 removed").arg(m_pruned);
    return text;
}

bool WindowRun::prunes(const EncodeChoices &choices)
{
    return choices.prune && !choices.outputFolder.isEmpty() && choices.existing == ExistingMp3Policy::Update;
}

QStringList WindowRun::inputFolders() const
{
    // A track found below a folder keeps that folder's name and its own
    // folders below it ("Music/a/b/"): the folder is its input's folder
    // without those below it.
    QStringList folders;
    for (const TrackList *list : std::initializer_list<const TrackList *>{m_lists->Holding(), m_lists->Queue()}) {
        for (int i = 0; i < list->count(); ++i) {
            const TfileInfo *track = list->at(i);
            const QString tree = track->TreeFolder();
            if (tree.isEmpty())
                continue;
            const int below = int(tree.count(QLatin1Char('/'))) - 1;
            QDir folder(QFileInfo(track->inputPath()).absolutePath());
            bool found = true;
            for (int up = 0; up < below && found; ++up)
                found = folder.cdUp();
            if (found && folder.dirName() == track->TreeRootName() && !folders.contains(folder.absolutePath()))
                folders << folder.absolutePath();
        }
    }
    return folders;
}

void WindowRun::start()
{
    if (m_pruning)
        return;
    const EncodeChoices choices = m_pages->choices();
    if (!prunes(choices) || m_driver->isEncoding()) {
        m_pruned = m_driver->isEncoding() ? m_pruned : -1;
        startTracks();
        return;
    }
    // Walking a large mirror and reading its MP3s' records takes a while:
    // the window stays with the user meanwhile.
    m_pruning = true;
    emit statusTextChanged(QStringLiteral("Removing the MP3s whose input is gone from %1...")
                               .arg(QDir::toNativeSeparators(choices.outputFolder)));
    struct Outcome
    {
        std::mutex mutex;
        int removed = 0;
        QStringList notRemoved;
    };
    auto outcome = std::make_shared<Outcome>();
    auto prune = std::make_shared<MirrorPrune>(choices.outputFolder, inputFolders());
    const bool permanently = choices.deletePermanently;
    QThread *thread = QThread::create([outcome, prune, permanently] {
        prune->run(false, permanently, [&outcome](const MirrorPrune::Step &step) {
            if (!step.remove)
                return;
            const std::lock_guard<std::mutex> lock(outcome->mutex);
            if (step.removal.removed())
                ++outcome->removed;
            else
                outcome->notRemoved << QStringLiteral("%1: %2").arg(step.mp3, step.removal.reason);
        });
    });
    m_pruneThread = thread;
    connect(thread, &QThread::finished, this, [this, thread, outcome] {
        m_pruneThread = nullptr;
        thread->deleteLater();
        m_pruning = false;
        QStringList notRemoved;
        {
            const std::lock_guard<std::mutex> lock(outcome->mutex);
            m_pruned = outcome->removed;
            notRemoved = outcome->notRemoved;
        }
        if (!notRemoved.isEmpty())
            m_prompt->showError(QStringLiteral("These MP3s, whose input is gone, were kept:\n") +
                                notRemoved.join(QLatin1Char('\n')));
        emit pruneFinished();
        startTracks();
    });
    thread->start();
}

void WindowRun::applyChoices(const EncodeChoices &choices)
{
    m_driver->setBladeOptions(choices.bladeOptions);
    m_driver->setDeletePermanently(choices.deletePermanently);
    if (m_driver->encodeAtOnce() != choices.encodeAtOnce) {
        m_driver->setEncodeAtOnce(choices.encodeAtOnce);
        // The Queue's lines keep room for a percentage only with several at once.
        m_queueView->doItemsLayout();
    }
    m_driver->setQuality(choices.quality);
    m_driver->setExistingMp3(choices.existing);
    m_driver->setCoverFromFolder(choices.coverFromFolder);
    if (TrackDetailsPanel *panel = m_detailsPanel())
        panel->setQuality(choices.quality);
}

namespace {

// Whether a track's MP3 goes beside its input: its MP3 folder is the input's own.
bool besideItsInput(const TfileInfo &track)
{
    const auto clean = [](const QString &folder) { return QDir::cleanPath(QDir::fromNativeSeparators(folder)); };
    return track.OutputPathName.isEmpty() || clean(track.OutputPathName) == clean(track.InputPathName());
}

} // namespace

QueueDriver::Preparation WindowRun::prepareTrack(TfileInfo &track, const EncodeChoices &choices, OutputPlan &plan,
                                                 bool makeFolders)
{
    // "Name Pattern" names every track whose MP3 name is the one its input
    // gives (a name the user typed stays); a pattern that cannot be used
    // names nothing.
    const bool patternUsable =
        !choices.namePattern.isEmpty() && OutputNaming::patternError(choices.namePattern).isEmpty();
    plan.setPattern(patternUsable ? choices.namePattern : QString());
    plan.setMakeFolders(makeFolders);
    const bool derivedName = isMp3NameFor(track.OutputFileName(), track.InputFileName());
    if (patternUsable && derivedName)
        track.setOutputFileName(QString());
    // The run's output folder takes every track whose MP3 would go beside its
    // input; a track given its own MP3 folder keeps it. A pattern's folders
    // start at the output folder; without one a folder's tracks keep their
    // tree below it, as "marlisk --encode -o" keeps it.
    if (!choices.outputFolder.isEmpty() && besideItsInput(track)) {
        QString folder = QDir::fromNativeSeparators(choices.outputFolder);
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        track.OutputPathName = QDir::toNativeSeparators(folder + (patternUsable ? QString() : track.TreeFolder()));
        // One that cannot be made is the track decision's to report.
        if (makeFolders)
            QDir().mkpath(track.OutputPathName);
    }
    // Two tracks whose MP3 names come from their inputs and would be one
    // file ("Song.wav" and "song.wav", or two "x.wav" of different folders
    // in one output folder) are told apart as the command line tells them
    // apart: "x.mp3", "x (2).mp3". A name the user typed is taken as it is.
    if (!patternUsable && derivedName)
        plan.add(&track);
    QueueDriver::Preparation prepared = plan.prepare(track);
    // A folder's track is named in its MP3's record by its path below that
    // folder, as the command line names it.
    const QString tree = track.TreeFolder();
    if (prepared.recordName.isEmpty() && !tree.isEmpty())
        prepared.recordName = tree.mid(tree.indexOf(QLatin1Char('/')) + 1) + track.InputFileName();
    return prepared;
}

QStringList WindowRun::preview(const std::vector<const TfileInfo *> &tracks) const
{
    // Each track as the run would take it, on a copy: the same naming and the
    // same decision as the run and "marlisk --encode --dry-run"; nothing is
    // written or made. The copies live as long as the plan that names them.
    const EncodeChoices choices = m_pages->choices();
    OutputPlan plan;
    plan.setNameUnnamedTracks(true);
    DecisionPreview decisions(choices.existing);
    std::vector<std::unique_ptr<TfileInfo>> copies;
    copies.reserve(tracks.size());
    QStringList lines;
    if (prunes(choices)) {
        MirrorPrune(choices.outputFolder, inputFolders()).run(true, false, [&](const MirrorPrune::Step &step) {
            if (!step.remove)
                return;
            lines << QStringLiteral("remove: %1").arg(step.mp3);
            decisions.assumeRemoved(step.mp3);
        });
    }
    for (const TfileInfo *track : tracks) {
        copies.push_back(std::make_unique<TfileInfo>(*track));
        TfileInfo &copy = *copies.back();
        const QueueDriver::Preparation prepared = prepareTrack(copy, choices, plan, false);
        const QString in = copy.inputPath();
        const TrackDecision decision = decisions.decide(in, copy.outputPath(), prepared.recordName);
        switch (decision.action) {
        case TrackDecision::Action::Encode:
            lines << QStringLiteral("encode: %1 -> %2").arg(in, decision.output);
            break;
        case TrackDecision::Action::Replace:
            lines << QStringLiteral("replace: %1 -> %2").arg(in, decision.output);
            break;
        case TrackDecision::Action::Rename:
            lines << QStringLiteral("rename: %1 -> %2").arg(in, decision.output);
            break;
        case TrackDecision::Action::Skip:
            lines << QStringLiteral("skip: %1: %2").arg(in, decision.reason);
            break;
        case TrackDecision::Action::Fail:
            lines << QStringLiteral("fail: %1: %2").arg(in, decision.reason);
            break;
        }
    }
    return lines;
}

void WindowRun::showPreview(const TrackList *list, DialogHost *dialogs, QWidget *parent) const
{
    std::vector<const TfileInfo *> tracks;
    for (int i = 0; i < list->count(); ++i)
        tracks.push_back(list->at(i));
    RunPreviewDialog dialog(preview(tracks), parent);
    dialogs->exec(&dialog);
}
