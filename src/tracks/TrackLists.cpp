#include "tracks/TrackLists.h"

TrackLists::TrackLists(QObject *parent)
    : QObject(parent), m_holding(new TrackList(TrackList::Order::Sorted, TrackList::Selection::Multiple, this)),
      m_queue(new TrackList(TrackList::Order::Arrival, TrackList::Selection::Single, this)),
      m_done(new TrackList(TrackList::Order::Sorted, TrackList::Selection::Single, this))
{}

int TrackLists::FindQueuedTrack(const QString &name) const
{
    for (int i = 0; i < m_queue->count(); ++i) {
        if (QString::compare(m_queue->text(i), name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TrackLists::ConfirmRemoveTrack(TrackList *list, int index, const AskYesNo &ask)
{
    try {
        if (!list || list->isEmpty() || index < 0 || index >= list->count())
            return;
        const TfileInfo *track = list->at(index);
        const QString question =
            QStringLiteral("Do you want to remove Track '") + track->InputFileName() + QStringLiteral("'?");
        if (!ask || !ask(question, QStringLiteral("Confirm?")))
            return;
        // While the question was open the encoder may have moved tracks (the
        // end of an encode takes the first queued track to Done), so the
        // entry is looked for again: the track asked about goes, or none.
        const int now = list->indexOf(track);
        if (now >= 0)
            list->take(now); // the record is destroyed here
    } catch (...) {
        // Removing never reports a failure; the list stays as it was.
    }
}

void TrackLists::EnqueueSelected()
{
    m_queue->addAll(m_holding->takeSelected());
}

void TrackLists::DequeueSelected()
{
    const int index = m_queue->currentIndex();
    if (!CanDequeue())
        return;
    m_holding->add(m_queue->take(index));
}

bool TrackLists::CanDequeue() const
{
    const TfileInfo *track = m_queue->at(m_queue->currentIndex());
    return track && !track->Encoding;
}
