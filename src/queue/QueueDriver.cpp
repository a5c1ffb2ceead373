#include "queue/QueueDriver.h"

#include "queue/EncoderSlot.h"
#include "queue/LocalTimeText.h"
#include "tracks/TrackLists.h"

#include <QDateTime>

#include <exception>
#include <stdexcept>

namespace {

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

[[noreturn]] void refuse(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

QueueDriver::QueueDriver(TrackLists *lists, AskYesNo askYesNo, ShowError showError, QObject *parent)
    : QObject(parent), m_lists(lists), m_askYesNo(std::move(askYesNo)), m_showError(std::move(showError))
{
    setObjectName(QStringLiteral("QueueDriver"));
    auto slot = std::make_unique<Slot>();
    Slot *s = slot.get();
    EncoderSlot::Events events;
    events.start = [this, s](QObject *, const QString &in, const QString &out) { bladeDLLEncodeStart(*s, in, out); };
    events.progress = [this, s](QObject *, const QString &in, int percent) { bladeDLLEncodeProgress(*s, in, percent); };
    events.end = [this, s](QObject *, const QString &in, qint32 size) { bladeDLLEncodeEnd(*s, in, size); };
    events.failed = [this, s](QObject *, const QString &in, const QString &message) {
        bladeDLLEncodeFailed(*s, in, message);
    };
    s->encoder = new EncoderSlot(events, this);
    m_slots.push_back(std::move(slot));

    // A record that leaves the Queue (Remove, Dequeue, File New) may be
    // destroyed: no slot keeps pointing at it.
    if (m_lists) {
        TrackList *queue = m_lists->Queue();
        connect(queue, &TrackList::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &, int first, int last) { queueRowsLeaving(first, last); });
        connect(queue, &TrackList::rowsRemoved, this, &QueueDriver::queueChanged);
        connect(queue, &TrackList::modelReset, this, &QueueDriver::queueChanged);
    }
}

QueueDriver::~QueueDriver()
{
    // The encoder slots are children and go after this body; their events
    // call back into this object, so they are stopped here first.
    Shutdown();
}

void QueueDriver::Shutdown()
{
    m_shutDown = true;
    for (const auto &slot : m_slots)
        slot->encoder->shutdown();
}

bool QueueDriver::acting() const
{
    return !m_shutDown && m_lists;
}

bool QueueDriver::isEncoding() const
{
    for (const auto &slot : m_slots) {
        if (slot->active)
            return true;
    }
    return false;
}

void QueueDriver::showError(const QString &message)
{
    if (m_showError)
        m_showError(message);
}

void QueueDriver::tbbtnStartEncodeClick()
{
    if (!acting())
        return;
    m_cancelRequest = false;
    m_stopping = false;
    AddHoldingToQueue();
    if (acting() && m_lists->FirstQueuedTrack())
        startTracks();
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
    // The queue driver starts the next track here. When that fails (a track
    // that cannot be encoded, or the library went away during the run) the
    // user is told like for a failed encode, and the run stops with the track
    // still queued.
    try {
        while (acting() && !m_cancelRequest && !m_stopping && EncodeNextTrack()) {
        }
    } catch (...) {
        m_stopping = true;
        showError(messageOfCurrentException());
    }
}

QueueDriver::Slot *QueueDriver::freeSlot() const
{
    for (const auto &slot : m_slots) {
        if (!slot->active)
            return slot.get();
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

bool QueueDriver::EncodeNextTrack()
{
    if (!acting())
        return false;
    Slot *slot = freeSlot();
    if (!slot)
        return false; // while an encode runs the encoder takes no other
    TfileInfo *track = nextWaitingTrack();
    if (!track)
        return false;

    const QString in = track->InputPathName + track->InputFileName;
    const QString out = track->OutputPathName + track->OutputFileName;
    // A batch file with empty sections makes such tracks; the encoder would
    // end at once without any event, and the run would stop unseen.
    if (track->InputFileName.isEmpty()) {
        refuse(track->FullName.isEmpty()
                   ? QStringLiteral("Unable to encode a queued track: it has no input file name")
                   : QStringLiteral("Unable to encode %1: the track has no input file name").arg(track->FullName));
    }
    // The encoder writes an empty output name as ".mp3" in the current folder.
    const QString written = out.isEmpty() ? QStringLiteral(".mp3") : out;
    if (const RunOutputs::Writer *writer = m_outputs.writerOf(written)) {
        refuse(writer->inFlight
                   ? QStringLiteral("Unable to encode %1: its MP3 %2 is being written from %3 in this run")
                         .arg(in, written, writer->input)
                   : QStringLiteral("Unable to encode %1: its MP3 %2 was written from %3 earlier in this run, "
                                    "and is not replaced")
                         .arg(in, written, writer->input));
    }

    slot->encoder->start(in, out, quint16(quint32(track->EncodeBitRate) & 0xffffu), m_bladeOptions, m_libraryLocation);
    slot->active = true;
    slot->track = track;
    slot->input = in;
    slot->output = written;
    m_outputs.startWriting(written, in);
    return true;
}

void QueueDriver::tbbtnCancelEncodeClick()
{
    for (const auto &slot : m_slots)
        slot->encoder->cancel();
    m_cancelRequest = true;
}

void QueueDriver::chbxUseDLLClick(bool checked)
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
    slot.active = false;
    slot.track = nullptr;
    if (written)
        m_outputs.finishWriting(slot.output);
    else
        m_outputs.forget(slot.output);
}

void QueueDriver::queueRowsLeaving(int first, int last)
{
    const TrackList *queue = m_lists->Queue();
    for (int row = first; row <= last; ++row) {
        const TfileInfo *track = queue->at(row);
        for (const auto &slot : m_slots) {
            if (slot->track == track)
                slot->track = nullptr;
        }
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
    // A run is over once its Queue is empty and nothing encodes: the next one
    // may write the same MP3s again.
    if (queue->isEmpty() && !isEncoding())
        m_outputs.clear();
}

void QueueDriver::bladeDLLEncodeStart(Slot &slot, const QString &FileNameIn, const QString &)
{
    if (!acting())
        return;
    TfileInfo *track = m_lists->QueuedTrackAt(queuedIndexOf(slot, FileNameIn));
    if (!track)
        return;
    track->Encoding = true;
    track->EncodeStarted = true;
    track->StartTime = localDateTimeText(QDateTime::currentDateTime());
}

void QueueDriver::bladeDLLEncodeProgress(Slot &, const QString &FileNameIn, int PercentDone)
{
    if (!acting())
        return;
    emit statusTextChanged(QStringLiteral("Encoding: ") + FileNameIn);
    emit gaugeChanged(PercentDone);
}

void QueueDriver::bladeDLLEncodeEnd(Slot &slot, const QString &FileNameIn, qint32)
{
    if (!acting())
        return;
    const int index = queuedIndexOf(slot, FileNameIn);
    endSlot(slot, true);
    emit gaugeChanged(0);
    if (index < 0) {
        // The run ends with a track that is not in the Queue any more.
        m_stopping = true;
        return;
    }
    TrackPtr track = m_lists->DeleteFromQueue(index);
    track->Encoding = false;
    track->EncodeStarted = true;
    track->EndTime = localDateTimeText(QDateTime::currentDateTime());
    m_lists->AddToDone(std::move(track));

    startTracks();
}

void QueueDriver::bladeDLLEncodeFailed(Slot &slot, const QString &FileNameIn, const QString &Message)
{
    if (!acting())
        return;
    // The failed track stays in the Queue; clearing Encoding lets the user
    // dequeue it. EncodeStarted and StartTime keep telling it was tried.
    if (TfileInfo *track = m_lists->QueuedTrackAt(queuedIndexOf(slot, FileNameIn)))
        track->Encoding = false;
    endSlot(slot, false);
    m_stopping = true;
    showError(Message);
}
