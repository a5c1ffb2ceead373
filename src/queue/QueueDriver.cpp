#include "queue/QueueDriver.h"

#include "queue/EncoderSlot.h"
#include "queue/LocalTimeText.h"
#include "tracks/TrackLists.h"

#include <QDateTime>

#include <exception>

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
    try {
        AddHoldingToQueue();
        if (acting() && m_lists->FirstQueuedTrack())
            EncodeNextTrack();
    } catch (...) {
        // Start Encoding shows nothing: with the library missing the tracks
        // stay queued, and the next press tries again.
    }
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

void QueueDriver::EncodeNextTrack()
{
    if (!acting())
        return;
    const TfileInfo *track = m_lists->FirstQueuedTrack();
    if (!track)
        return;
    // While an encode runs the encoder takes no other.
    Slot &slot = *m_slots.front();
    if (slot.active)
        return;
    slot.encoder->start(track->InputPathName + track->InputFileName, track->OutputPathName + track->OutputFileName,
                        quint16(quint32(track->EncodeBitRate) & 0xffffu), m_bladeOptions, m_libraryLocation);
    slot.active = true;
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

void QueueDriver::bladeDLLEncodeStart(Slot &, const QString &FileNameIn, const QString &)
{
    if (!acting())
        return;
    // Found only while the input path equals the path the track was added under.
    TfileInfo *track = m_lists->QueuedTrackAt(m_lists->FindQueuedTrack(FileNameIn));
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
    slot.active = false;
    emit gaugeChanged(0);
    const int index = m_lists->FindQueuedTrack(FileNameIn);
    if (index < 0)
        return; // the run ends with a track that is not in the Queue any more
    TrackPtr track = m_lists->DeleteFromQueue(index);
    track->Encoding = false;
    track->EncodeStarted = true;
    track->EndTime = localDateTimeText(QDateTime::currentDateTime());
    m_lists->AddToDone(std::move(track));

    if (m_cancelRequest)
        return;
    // The queue driver starts the next track here. When that fails (the
    // library went away during the run) the user is told like for a failed
    // encode, and the run stops with the track still queued.
    try {
        EncodeNextTrack();
    } catch (...) {
        showError(messageOfCurrentException());
    }
}

void QueueDriver::bladeDLLEncodeFailed(Slot &slot, const QString &FileNameIn, const QString &Message)
{
    if (!acting())
        return;
    slot.active = false;
    // The failed track stays first in the Queue; clearing Encoding lets the
    // user dequeue it. EncodeStarted and StartTime keep telling it was tried.
    if (TfileInfo *track = m_lists->QueuedTrackAt(m_lists->FindQueuedTrack(FileNameIn)))
        track->Encoding = false;
    showError(Message);
}
