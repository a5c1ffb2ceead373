#pragma once

#include "tracks/TrackList.h"

#include <QObject>
#include <functional>

// The program's whole working state: the Holding, Queue and Done lists and the
// operations that move tracks between them. Everything runs on the window's
// thread.
class TrackLists : public QObject
{
    Q_OBJECT

public:
    // Asks a Yes/No question (text, caption); true means Yes.
    using AskYesNo = std::function<bool(const QString &text, const QString &caption)>;

    explicit TrackLists(QObject *parent = nullptr);

    TrackList *Holding() const { return m_holding; }
    TrackList *Queue() const { return m_queue; }
    TrackList *Done() const { return m_done; }

    int AddToHolding(TrackPtr track) { return m_holding->add(std::move(track)); }
    int AddToQueue(TrackPtr track) { return m_queue->add(std::move(track)); }
    int AddToDone(TrackPtr track) { return m_done->add(std::move(track)); }
    // Take the entry out of the list and hand its record to the caller.
    [[nodiscard]] TrackPtr DeleteFromHolding(int index) { return m_holding->take(index); }
    [[nodiscard]] TrackPtr DeleteFromQueue(int index) { return m_queue->take(index); }

    static TfileInfo *TrackAt(const TrackList *list, int index) { return list ? list->at(index) : nullptr; }
    TfileInfo *QueuedTrackAt(int index) const { return m_queue->at(index); }
    TfileInfo *FirstQueuedTrack() const { return m_queue->at(0); }
    // The first Queue entry whose text equals the name, letter case ignored; -1 when none.
    int FindQueuedTrack(const QString &name) const;

    void ClearHolding() { m_holding->clear(); }
    void ClearQueue() { m_queue->clear(); }
    void ClearDone() { m_done->clear(); }

    // Asks "Do you want to remove Track '<name>'?" and on Yes removes that
    // track's entry (wherever it stands by then, or nothing when it has left
    // the list) and destroys its record. Nothing happens for an index outside
    // the list; a failure on the way leaves the list as it was.
    void ConfirmRemoveTrack(TrackList *list, int index, const AskYesNo &ask);
    // Moves every selected Holding track to the end of the Queue, in Holding's order.
    void EnqueueSelected();
    // Moves the selected Queue track back to its sorted place in Holding.
    void DequeueSelected();
    // Whether Dequeue can act: the Queue has a current track that is not being encoded.
    bool CanDequeue() const;

private:
    TrackList *m_holding;
    TrackList *m_queue;
    TrackList *m_done;
};
