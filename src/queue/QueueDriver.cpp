#include "queue/QueueDriver.h"

#include "encoder/FileState.h"
#include "options/EncodeOptionTable.h"
#include "queue/EncoderSlot.h"
#include "queue/LocalTimeText.h"
#include "tracks/InputIntake.h"
#include "tracks/TrackLists.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMetaMethod>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

// A queued track that cannot be encoded; nothing of it has started.
class TrackRefused : public std::runtime_error
{
public:
    TrackRefused(const TfileInfo *track, const QString &input, const QString &message)
        : std::runtime_error(message.toStdString()), track(track), input(input)
    {}
    const TfileInfo *track;
    QString input;
};

QString messageOfCurrentException()
{
    try {
        throw;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}

} // namespace

QueueDriver::QueueDriver(TrackLists *lists, AskYesNo askYesNo, ShowError showError, QObject *parent)
    : QObject(parent), m_lists(lists), m_askYesNo(std::move(askYesNo)), m_showError(std::move(showError)),
      m_albumWriter([this] {
          // Dropped when the driver is gone by then.
          QMetaObject::invokeMethod(
              this, [this] { albumsWritten(); }, Qt::QueuedConnection);
      })
{
    setObjectName(QStringLiteral("QueueDriver"));
    qRegisterMetaType<RunStatus>();
    // The first place is the window's bladeDLL; the others are made when more
    // tracks may encode at once.
    addSlot();
    m_countTimer.setSingleShot(true);
    m_countTimer.setInterval(0);
    connect(&m_countTimer, &QTimer::timeout, this, [this] {
        if (m_running && acting())
            countSome();
    });

    // A record that leaves the Queue (Remove, Dequeue, File New) may be
    // destroyed: no slot keeps pointing at it, and the run no longer counts it.
    if (m_lists) {
        TrackList *queue = m_lists->Queue();
        connect(queue, &TrackList::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &, int first, int last) { queueRowsLeaving(first, last); });
        connect(queue, &TrackList::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { countWaiting(first, last); });
        connect(queue, &TrackList::rowsRemoved, this, &QueueDriver::queueChanged);
        connect(queue, &TrackList::modelReset, this, [this] {
            // Rows went without notice: the run's tracks are those in the Queue now.
            if (m_running && m_albumRun && m_lists) {
                std::vector<const TfileInfo *> tracks;
                const TrackList *queue = m_lists->Queue();
                for (int row = 0; row < queue->count(); ++row)
                    tracks.push_back(queue->at(row));
                m_albums.rejoin(tracks);
            }
            queueChanged();
        });
    }
}

QueueDriver::~QueueDriver()
{
    // The encoder slots are children and go after this body; their events
    // call back into this object, so they are stopped here first.
    Shutdown();
}

void QueueDriver::addSlot()
{
    auto slot = std::make_unique<Slot>();
    Slot *s = slot.get();
    EncoderSlot::Events events;
    events.start = [this, s](QObject *, const QString &in, const QString &out) { bladeDLLEncodeStart(*s, in, out); };
    events.progress = [this, s](QObject *, const QString &in, int percent) { bladeDLLEncodeProgress(*s, in, percent); };
    events.end = [this, s](QObject *, const QString &in, qint32 size) { bladeDLLEncodeEnd(*s, in, size); };
    events.failed = [this, s](QObject *, const QString &in, const QString &message) {
        bladeDLLEncodeFailed(*s, in, message);
    };
    // From the event loop, so a message box shown for it never holds the
    // worker, which is still finishing its encode; it still comes before the
    // track's end, which the worker hands over after this.
    events.inputKept = [this](QObject *, const QString &in, const QString &reason) {
        QMetaObject::invokeMethod(
            this,
            [this, in, reason] {
                if (!acting())
                    return;
                m_keptReasons.insert(in, reason);
                emit inputKept(in, reason);
            },
            Qt::QueuedConnection);
    };
    events.inputRemoved = [this](QObject *, const QString &in, bool movedToTrash) {
        QMetaObject::invokeMethod(
            this,
            [this, in, movedToTrash] {
                if (acting())
                    emit inputRemoved(in, movedToTrash);
            },
            Qt::QueuedConnection);
    };
    s->encoder = new EncoderSlot(events, this);
    m_slots.push_back(std::move(slot));
}

int QueueDriver::defaultEncodeAtOnce()
{
    return EncodeOptionTable::setting(EncodeOptionTable::EncodeAtOnce).defaultValue.toInt();
}

int QueueDriver::maxEncodeAtOnce()
{
    return int(EncodeOptionTable::setting(EncodeOptionTable::EncodeAtOnce).maximum);
}

void QueueDriver::setEncodeAtOnce(int count)
{
    m_encodeAtOnce = std::clamp(count, 1, maxEncodeAtOnce());
    if (m_shutDown)
        return;
    while (int(m_slots.size()) < m_encodeAtOnce)
        addSlot();
    if (m_running && acting()) {
        startTracks();
        reportProgress();
    }
}

void QueueDriver::Shutdown()
{
    m_shutDown = true;
    // Every encode is told to stop for good first, so they all finish their
    // current chunk at the same time (leaving no partial MP3); then each
    // worker is joined.
    for (const auto &slot : m_slots)
        slot->encoder->abandon();
    for (const auto &slot : m_slots)
        slot->encoder->shutdown();
    // An album being written is finished (each MP3 is replaced whole or not
    // at all); those not begun are left: their MP3s keep their tracks' gain.
    m_albumWriter.stop();
}

bool QueueDriver::acting() const
{
    return !m_shutDown && m_lists;
}

int QueueDriver::encodingCount() const
{
    return int(std::count_if(m_slots.begin(), m_slots.end(), [](const auto &slot) { return slot->active; }));
}

int QueueDriver::percentOf(const TfileInfo *track) const
{
    for (const auto &slot : m_slots) {
        if (slot->active && track && slot->track == track)
            return slot->percent;
    }
    return -1;
}

void QueueDriver::showError(const QString &message)
{
    if (m_showError)
        m_showError(message);
}

void QueueDriver::startEncoding()
{
    if (!acting())
        return;
    m_cancelRequest = false;
    m_stopping = false;
    AddHoldingToQueue();
    if (acting() && m_lists->FirstQueuedTrack())
        startTracks();
    if (m_running && acting())
        reportProgress();
    settle();
}

void QueueDriver::AddHoldingToQueue()
{
    if (!acting() || m_lists->Holding()->isEmpty())
        return;
    if (!m_askYesNo || !m_askYesNo(QStringLiteral("Would You Like To Add All Of The Files In The Holding Queue?"),
                                   QStringLiteral("Confirm")))
        return;
    // The question may have run the event loop, and the window may be closing.
    if (!acting())
        return;
    // All of Holding in one pass, in its order: taking entry 0 again and
    // again would shift the whole list once per track.
    TrackList *holding = m_lists->Holding();
    holding->selectAll();
    m_lists->Queue()->addAll(holding->takeSelected());
}

void QueueDriver::startTracks()
{
    // The queue driver starts the next tracks here. When one cannot start (a
    // track that cannot be encoded, or the library went away during the run)
    // the user is told like for a failed encode, and the run stops with the
    // track still queued; those encoding already finish.
    // The stop flag is read on every turn: refusals and skips may go on here
    // for a long time without the event loop running.
    while (acting() && !m_cancelRequest && !m_stopping && !stopRequested()) {
        try {
            Refusal refused;
            const bool started = startNextTrack(&refused);
            if (refused.track && m_refusedToDone && !m_continueAfterFailure)
                refusedToDone(m_lists->Queue()->indexOf(refused.track), refused.input, refused.message);
            else if (refused.track)
                trackFailedAt(m_lists->Queue()->indexOf(refused.track), refused.input, refused.message);
            else if (!started)
                return;
        } catch (...) {
            m_stopping = true;
            showError(messageOfCurrentException());
        }
    }
}

QueueDriver::Slot *QueueDriver::freeSlot() const
{
    if (encodingCount() >= m_encodeAtOnce)
        return nullptr;
    for (int i = 0; i < m_encodeAtOnce && i < int(m_slots.size()); ++i) {
        if (!m_slots[size_t(i)]->active)
            return m_slots[size_t(i)].get();
    }
    return nullptr;
}

bool QueueDriver::inFlight(const TfileInfo *track, const Slot *except) const
{
    for (const auto &slot : m_slots) {
        if (slot.get() != except && slot->active && slot->track == track)
            return true;
    }
    return false;
}

bool QueueDriver::stopRequested() const
{
    return m_stopFlag && m_stopFlag->load();
}

TfileInfo *QueueDriver::nextWaitingTrack() const
{
    const TrackList *queue = m_lists->Queue();
    for (int i = 0; i < queue->count(); ++i) {
        TfileInfo *track = queue->at(i);
        if (!inFlight(track))
            return track;
    }
    return nullptr;
}

bool QueueDriver::touchesRunningEncode(const QString &in, const QString &out) const
{
    if (!isEncoding())
        return false; // no keys made: each asks the file system for a folder's real path
    const QString inKey = sameFileKey(in);
    const QString outKey = sameFileKey(out);
    for (const auto &slot : m_slots) {
        if (!slot->active)
            continue;
        const QString runningIn = sameFileKey(slot->input);
        // Reading what another encode writes, writing what it reads (and may
        // delete after), or reading the same input: one after the other, as
        // a run one track at a time would do it.
        if (inKey == sameFileKey(slot->output) || outKey == runningIn || inKey == runningIn)
            return true;
    }
    return false;
}

bool QueueDriver::EncodeNextTrack()
{
    Refusal refusal;
    const bool started = startNextTrack(&refusal);
    if (refusal.track)
        throw TrackRefused(refusal.track, refusal.input, refusal.message);
    return started;
}

bool QueueDriver::startNextTrack(Refusal *refusal)
{
    // A refused track is handed back, not thrown: a run of a million missing
    // files refuses them one after the other, and an exception each would
    // cost more than the rest of the refusal.
    const auto refuse = [refusal](const TfileInfo *track, const QString &in, const QString &message) {
        *refusal = Refusal{track, in, message};
        return false;
    };
    if (!acting())
        return false;
    Slot *slot = freeSlot();
    if (!slot)
        return false; // while an encode runs in every place, no other starts
    TfileInfo *track = nextWaitingTrack();
    if (!track)
        return false;

    const QString in = track->inputPath();
    // A batch file with empty sections makes such tracks; the encoder would
    // end at once without any event, and the run would stop unseen.
    if (track->InputFileName().isEmpty()) {
        return refuse(
            track, in,
            track->FullName().isEmpty()
                ? QStringLiteral("Unable to encode a queued track: it has no input file name")
                : QStringLiteral("Unable to encode %1: the track has no input file name").arg(track->FullName()));
    }
    const QString recordName = m_prepareTrack ? m_prepareTrack(*track).recordName : QString();
    // Never empty: an input name is there, and an empty output name stands for
    // the input's own name with .mp3.
    QString out = track->outputPath();
    // An encode running now that reads or writes these files goes first; the
    // track is looked at once it is over (it may delete the input, or write
    // the MP3 this one would replace).
    if (touchesRunningEncode(in, out) && !m_outputs.writerOf(out))
        return false;
    // What becomes of the track is decided in one place, the same one the
    // dry run and the window's preview ask: its input's kind, what is at its
    // MP3's name, whose MP3 that is, and the policy for existing MP3s.
    const TrackDecision decision = decideTrackOnDisk(
        in, out, recordName, m_existingMp3,
        [this](const QString &output) -> std::optional<RunWriter> {
            if (const std::optional<RunOutputs::Writer> writer = m_outputs.writerOf(output))
                return RunWriter{writer->input, writer->inFlight};
            return std::nullopt;
        },
        [this](const QString &path) { return m_outputs.contains(path); });
    switch (decision.action) {
    case TrackDecision::Action::Fail:
        return refuse(track, in, decision.reason);
    case TrackDecision::Action::Skip:
        emit trackSkipped(in, out, decision.reason);
        track->setOutcome(TfileInfo::Outcome::Skipped, decision.reason);
        dropFromRun(track, m_lists->Queue()->indexOf(track), ToDone::Yes);
        return true;
    case TrackDecision::Action::Rename: {
        // The new name replaces the file name at the end of the track's
        // output name, so the window's Done list shows where the MP3 went.
        const QString oldName = QFileInfo(out).fileName();
        const QString outputFileName = track->OutputFileName();
        if (!oldName.isEmpty() && outputFileName.endsWith(oldName)) {
            track->setOutputFileName(outputFileName.chopped(oldName.size()) + QFileInfo(decision.output).fileName());
        } else {
            track->OutputPathName.clear();
            track->setOutputFileName(decision.output);
        }
        out = track->outputPath();
        break;
    }
    case TrackDecision::Action::Encode:
    case TrackDecision::Action::Replace:
        break;
    }
    const QString written = out;

    const bool firstOfRun = !m_running;
    slot->encoder->setCoverFromFolder(m_coverFromFolder);
    slot->encoder->setDeletePermanently(m_deletePermanently);
    slot->encoder->start(in, out, quint16(quint32(track->EncodeBitRate) & 0xffffu), m_bladeOptions, m_quality,
                         decision.action == TrackDecision::Action::Replace, m_libraryLocation,
                         recordName.isEmpty() ? track->InputFileName() : recordName, track->TreeRootName());
    if (firstOfRun)
        beginRun();
    slot->active = true;
    slot->track = track;
    slot->input = in;
    slot->output = written;
    slot->percent = 0;
    const qint64 waited = leaveWaiting(track, SizeWanted::Yes);
    slot->bytes = waited >= 0 ? waited : inputBytes(track);
    m_outputs.startWriting(written, in);
    emit trackProgressChanged(track);
    return true;
}

void QueueDriver::cancelEncoding()
{
    for (const auto &slot : m_slots)
        slot->encoder->cancel();
    m_cancelRequest = true;
    if (m_running)
        reportProgress();
}

void QueueDriver::useLibraryChanged(bool checked)
{
    if (!checked || m_shutDown)
        return;
    try {
        emit versionTextChanged(m_slots.front()->encoder->libraryVersion(m_libraryLocation));
    } catch (...) {
        // The version box keeps what it showed.
    }
}

int QueueDriver::queuedIndexOf(const Slot &slot, const QString &FileNameIn) const
{
    const TrackList *queue = m_lists->Queue();
    const auto named = [&](int i) { return QString::compare(queue->text(i), FileNameIn, Qt::CaseInsensitive) == 0; };
    if (slot.track) {
        const int own = queue->indexOf(slot.track);
        if (own >= 0 && named(own))
            return own;
    }
    // Found only while the input path equals the path the track was added under.
    for (int i = 0; i < queue->count(); ++i) {
        if (named(i) && !inFlight(queue->at(i), &slot))
            return i;
    }
    return -1;
}

void QueueDriver::endSlot(Slot &slot, bool written)
{
    const TfileInfo *track = slot.track;
    slot.active = false;
    slot.track = nullptr;
    if (written)
        m_outputs.finishWriting(slot.output);
    else
        m_outputs.forget(slot.output);
    m_doneBytes += slot.bytes;
    ++m_doneTracks;
    if (track)
        emit trackProgressChanged(track);
}

void QueueDriver::trackFailedAt(int index, const QString &input, const QString &message)
{
    emit trackFailed(input, message);
    TfileInfo *track = m_lists->QueuedTrackAt(index);
    if (track)
        track->setOutcome(TfileInfo::Outcome::Failed, message);
    if (!m_continueAfterFailure) {
        // The failed track stays in the Queue; clearing Encoding lets the
        // user dequeue it. EncodeStarted and StartTime tell it was tried.
        if (track)
            track->Encoding = false;
        m_stopping = true;
        showError(message);
        return;
    }
    if (!track) {
        // Nothing to take out (it left the Queue meanwhile): the run ends
        // here rather than meet the same track again.
        m_stopping = true;
        return;
    }
    dropFromRun(track, index);
}

void QueueDriver::refusedToDone(int index, const QString &input, const QString &message)
{
    emit trackFailed(input, message);
    TfileInfo *track = m_lists->QueuedTrackAt(index);
    if (!track) {
        m_stopping = true;
        return;
    }
    track->setOutcome(TfileInfo::Outcome::Failed, message);
    dropFromRun(track, index, ToDone::Yes);
}

void QueueDriver::dropFromRun(TfileInfo *track, int index, ToDone toDone)
{
    const qint64 waited = leaveWaiting(track, SizeWanted::Yes);
    if (waited >= 0) {
        // Counted as through, so the run's progress still reaches its end.
        m_doneBytes += waited;
        ++m_doneTracks;
    }
    TrackPtr dropped = m_lists->DeleteFromQueue(index);
    // A skipped track shows in Done with why; a failed one of a run that goes
    // on leaves the lists (the command line's report names it).
    if (toDone == ToDone::Yes && dropped)
        m_lists->AddToDone(std::move(dropped));
}

// ---------------------------------------------------------------- the run's progress

void QueueDriver::beginRun()
{
    m_running = true;
    m_albumRun = m_quality.albumGain;
    m_albums.clear();
    if (m_albumRun && m_lists) {
        const TrackList *queue = m_lists->Queue();
        for (int row = 0; row < queue->count(); ++row)
            m_albums.join(queue->at(row));
    }
    m_runClock.start();
    m_doneBytes = 0;
    m_doneTracks = 0;
    recountWaiting();
}

qint64 QueueDriver::inputBytes(const TfileInfo *track) const
{
    // The input file's size stands for its audio: the header is small, and
    // all that matters is each track's share of the run.
    return std::max<qint64>(0, QFileInfo(track->inputPath()).size());
}

void QueueDriver::countWaiting(int first, int last)
{
    if (!m_running || !m_lists)
        return;
    const TrackList *queue = m_lists->Queue();
    for (int row = first; row <= last; ++row) {
        const TfileInfo *track = queue->at(row);
        if (m_albumRun)
            m_albums.join(track);
        if (!track || inFlight(track) || m_waiting.count(track))
            continue;
        m_waiting.emplace(track, -1);
        ++m_uncounted;
        m_toCount.push_back(track);
    }
    countSome();
}

void QueueDriver::countSome()
{
    // Each input's size is a file-system call; ten thousand queued tracks in
    // one go would hold the window for a noticeable time, so they are looked
    // at a slice per turn of the event loop. A Queue of up to one slice is
    // counted at once, so its figures are exact from the first report on.
    constexpr int slice = 256;
    int left = slice;
    while (left > 0 && m_countNext < m_toCount.size()) {
        const TfileInfo *track = m_toCount[m_countNext++];
        // Only a track still waiting is looked at: every other one may be gone.
        const auto waiting = m_waiting.find(track);
        if (waiting == m_waiting.end() || waiting->second >= 0)
            continue;
        waiting->second = inputBytes(track);
        m_waitingBytes += waiting->second;
        --m_uncounted;
        --left;
    }
    if (m_countNext >= m_toCount.size()) {
        m_toCount.clear();
        m_countNext = 0;
    } else if (!m_countTimer.isActive()) {
        m_countTimer.start();
    }
}

void QueueDriver::recountWaiting()
{
    // The sizes known already are kept: only tracks new to the bookkeeping
    // are counted (a Queue rebuilt in one go has no rows to tell them by).
    std::unordered_map<const TfileInfo *, qint64> known;
    known.swap(m_waiting);
    m_waitingBytes = 0;
    m_uncounted = 0;
    m_toCount.clear();
    m_countNext = 0;
    if (!m_lists)
        return;
    const TrackList *queue = m_lists->Queue();
    for (int row = 0; row < queue->count(); ++row) {
        const TfileInfo *track = queue->at(row);
        if (!track || inFlight(track) || m_waiting.count(track))
            continue;
        const auto was = known.find(track);
        const qint64 bytes = was != known.end() ? was->second : -1;
        m_waiting.emplace(track, bytes);
        if (bytes >= 0) {
            m_waitingBytes += bytes;
        } else {
            ++m_uncounted;
            m_toCount.push_back(track);
        }
    }
    countSome();
}

qint64 QueueDriver::leaveWaiting(const TfileInfo *track, SizeWanted wanted)
{
    const auto waiting = m_waiting.find(track);
    if (waiting == m_waiting.end())
        return -1;
    qint64 bytes = waiting->second;
    if (bytes < 0) {
        --m_uncounted;
        if (wanted == SizeWanted::Yes)
            bytes = inputBytes(track);
    } else {
        m_waitingBytes -= bytes;
    }
    m_waiting.erase(waiting);
    return bytes;
}

qint64 QueueDriver::waitingBytes() const
{
    if (m_uncounted == 0)
        return m_waitingBytes;
    // Tracks not looked at yet count as the mean of all whose size is known.
    qint64 bytes = m_waitingBytes + m_doneBytes;
    qint64 tracks = qint64(m_waiting.size()) - m_uncounted + m_doneTracks;
    for (const auto &slot : m_slots) {
        if (slot->active) {
            bytes += slot->bytes;
            ++tracks;
        }
    }
    return m_waitingBytes + (tracks > 0 ? m_uncounted * (bytes / tracks) : 0);
}

bool QueueDriver::parallel() const
{
    return m_encodeAtOnce > 1 || encodingCount() > 1;
}

RunStatus QueueDriver::runStatus() const
{
    RunStatus status;
    status.running = m_running;
    status.parallel = parallel();
    if (!m_running)
        return status;
    // Tracks still to start count only while the run will get to them.
    const bool goingOn = !m_cancelRequest && !m_stopping;
    qint64 done = m_doneBytes;
    qint64 total = m_doneBytes + (goingOn ? waitingBytes() : 0);
    for (const auto &slot : m_slots) {
        if (!slot->active)
            continue;
        done += slot->bytes * slot->percent / 100;
        total += slot->bytes;
        ++status.encoding;
    }
    status.percent = RunStatus::percentOf(done, total);
    status.secondsLeft = RunStatus::estimateSecondsLeft(done, total, m_runClock.elapsed());
    status.tracksDone = m_doneTracks;
    status.tracksInRun = m_doneTracks + status.encoding + (goingOn ? int(m_waiting.size()) : 0);
    return status;
}

void QueueDriver::reportProgress()
{
    const RunStatus status = runStatus();
    emit runStatusChanged(status);
    if (status.parallel)
        emit gaugeChanged(status.percent);
}

void QueueDriver::settle()
{
    if (!m_running || !acting())
        return;
    // Once nothing encodes the run is over, and so is every album of it.
    if (m_albumRun)
        writeAlbums(isEncoding() ? m_albums.takeComplete() : m_albums.takeAll());
    if (isEncoding() || m_albumWrites > 0)
        return;
    m_running = false;
    m_albumRun = false;
    m_albums.clear();
    // Fresh containers, so a long run's bookkeeping leaves no memory behind.
    m_waiting = decltype(m_waiting)();
    m_waitingBytes = 0;
    m_uncounted = 0;
    m_toCount = decltype(m_toCount)();
    m_countNext = 0;
    m_countTimer.stop();
    const RunStatus status = runStatus();
    emit runStatusChanged(status);
    if (status.parallel)
        emit gaugeChanged(0);
    emit runFinished();
}

void QueueDriver::queueRowsLeaving(int first, int last)
{
    const TrackList *queue = m_lists->Queue();
    for (int row = first; row <= last; ++row) {
        const TfileInfo *track = queue->at(row);
        m_albums.leave(track);
        for (const auto &slot : m_slots) {
            if (slot->track == track)
                slot->track = nullptr;
        }
        leaveWaiting(track, SizeWanted::No);
    }
}

void QueueDriver::queueChanged()
{
    if (!m_lists)
        return;
    const TrackList *queue = m_lists->Queue();
    for (const auto &slot : m_slots) {
        if (slot->track && queue->indexOf(slot->track) < 0)
            slot->track = nullptr;
    }
    if (m_running && queue->count() != int(m_waiting.size()) + encodingCount())
        recountWaiting();
    // A run is over once its Queue is empty and nothing encodes: the next one
    // may write the same MP3s again.
    if (queue->isEmpty() && !isEncoding())
        m_outputs.clear();
}

// ---------------------------------------------------------------- the encoder's events

void QueueDriver::bladeDLLEncodeStart(Slot &slot, const QString &FileNameIn, const QString &)
{
    if (!acting())
        return;
    TfileInfo *track = m_lists->QueuedTrackAt(queuedIndexOf(slot, FileNameIn));
    if (!track)
        return;
    track->Encoding = true;
    track->EncodeStarted = true;
    track->setStartTime(localDateTimeText(QDateTime::currentDateTime()));
    // A track joining others names them all at once, before its first progress.
    if (encodingCount() > 1)
        emit statusTextChanged(encodingText(FileNameIn));
}

QString QueueDriver::encodingText(const QString &FileNameIn) const
{
    // One track: its path. Several: how many, and the one first in the Queue.
    const int count = encodingCount();
    if (count <= 1 || !m_lists)
        return QStringLiteral("Encoding: ") + FileNameIn;
    const TrackList *queue = m_lists->Queue();
    QString first = FileNameIn;
    int firstRow = -1;
    for (const auto &slot : m_slots) {
        if (!slot->active)
            continue;
        const int row = slot->track ? queue->indexOf(slot->track) : -1;
        if (row >= 0 && (firstRow < 0 || row < firstRow)) {
            firstRow = row;
            first = slot->input;
        }
    }
    return QStringLiteral("Encoding %1 tracks: %2").arg(QString::number(count), first);
}

void QueueDriver::bladeDLLEncodeProgress(Slot &slot, const QString &FileNameIn, int PercentDone)
{
    if (!acting())
        return;
    slot.percent = PercentDone;
    emit statusTextChanged(encodingText(FileNameIn));
    if (!parallel())
        emit gaugeChanged(PercentDone);
    if (slot.track)
        emit trackProgressChanged(slot.track);
    reportProgress();
}

void QueueDriver::bladeDLLEncodeEnd(Slot &slot, const QString &FileNameIn, qint32 FileSize)
{
    if (!acting())
        return;
    const int index = queuedIndexOf(slot, FileNameIn);
    const QString output = slot.output;
    endSlot(slot, true);
    if (!parallel())
        emit gaugeChanged(0);
    if (index < 0) {
        // The run ends with a track that is not in the Queue any more.
        m_stopping = true;
        settle();
        return;
    }
    // Its album learns of it while it is still in the run, so that leaving the
    // Queue can complete the album.
    if (m_albumRun) {
        const EncoderSlot::AlbumTrack done = slot.encoder->albumTrack();
        if (done.meter)
            m_albums.encoded(m_lists->Queue()->at(index), done.album, {output, done.mp3, done.meter});
    }
    TrackPtr track = m_lists->DeleteFromQueue(index);
    track->Encoding = false;
    track->EncodeStarted = true;
    track->setEndTime(localDateTimeText(QDateTime::currentDateTime()));
    // A size below zero: the encode was cancelled part way and no MP3 took its name.
    const bool cancelled = FileSize < 0;
    const QString keptReason = m_keptReasons.take(FileNameIn);
    if (cancelled)
        track->setOutcome(TfileInfo::Outcome::Cancelled, QStringLiteral("no MP3 was written"));
    else if (!keptReason.isEmpty())
        track->setOutcome(TfileInfo::Outcome::Kept, keptReason);
    else
        track->setOutcome(TfileInfo::Outcome::Encoded);
    m_lists->AddToDone(std::move(track));
    if (cancelled)
        emit trackCancelled(FileNameIn);
    else
        emit trackFinished(FileNameIn, output);

    startTracks();
    if (isEncoding())
        reportProgress();
    settle();
}

void QueueDriver::bladeDLLEncodeFailed(Slot &slot, const QString &FileNameIn, const QString &Message)
{
    if (!acting())
        return;
    const int index = queuedIndexOf(slot, FileNameIn);
    endSlot(slot, false);
    trackFailedAt(index, FileNameIn, Message);
    if (m_continueAfterFailure)
        startTracks();
    if (isEncoding())
        reportProgress();
    settle();
}

// ---------------------------------------------------------------- album gain

void QueueDriver::writeAlbums(std::vector<RunAlbums::Album> albums)
{
    for (RunAlbums::Album &album : albums) {
        ++m_albumWrites;
        m_albumWriter.write(std::move(album));
    }
}

void QueueDriver::albumsWritten()
{
    AlbumWriter::Written written = m_albumWriter.take();
    m_albumWrites -= written.albums;
    if (!acting())
        return;
    for (const RunAlbums::Failure &failure : written.failures) {
        emit albumGainFailed(failure.mp3, failure.message);
        if (!m_continueAfterFailure)
            showError(failure.message);
        else if (!isSignalConnected(QMetaMethod::fromSignal(&QueueDriver::albumGainFailed)))
            qWarning("%s", qUtf8Printable(failure.message));
    }
    settle();
}
