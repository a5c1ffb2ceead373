#pragma once

#include "encoder/TBladeOptions.h"
#include "queue/RunOutputs.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class EncoderSlot;
class TfileInfo;
class TrackLists;

// The window's side of encoding, without the window: it turns the Queue into
// a run, one encode after another, always of the first queued track, until the
// Queue is empty, the user cancels or an encode fails. Everything here runs on
// the thread the driver lives in (the window's); the encoder's worker hands
// its events over to it.
//
// What it needs from the rest of the program comes in as values and calls:
// the encoder options of the "Blade" page (setBladeOptions), a change of
// "Use DLL" (chbxUseDLLClick), a Yes/No question and an error box. What it
// shows goes out as signals: the status-bar text and gauge, and the library
// version text.
//
// Nothing of a run is lost silently: a track whose MP3 another track of the
// same run wrote (or is writing) fails before it starts, naming the output and
// both inputs; a track without an input file name fails with a message rather
// than stopping the run unseen; a library that cannot be loaded at Start
// Encoding is reported with the loader's message.
//
// Closing the window during an encode: Shutdown() (also run by the destructor)
// stops the encode after its current chunk, joins the worker and turns every
// later event into a no-op, so nothing touches the lists any more.
class QueueDriver : public QObject
{
    Q_OBJECT

public:
    // A Yes/No question (text, caption); true means Yes.
    using AskYesNo = std::function<bool(const QString &text, const QString &caption)>;
    // An error box with the message.
    using ShowError = std::function<void(const QString &message)>;

    // lists is watched, not owned; once it is gone the driver does nothing.
    QueueDriver(TrackLists *lists, AskYesNo askYesNo, ShowError showError, QObject *parent = nullptr);
    ~QueueDriver() override;

    // The option set of the next encode: the options of the checked boxes of
    // the "Blade" page, kept up to date by the page.
    void setBladeOptions(TBladeOptions options) { m_bladeOptions = options; }
    TBladeOptions bladeOptions() const { return m_bladeOptions; }

    // Where the encoder library is loaded from; empty: BLADEENC.DLL by the
    // usual library search (beside the program).
    void setLibraryLocation(const QString &location) { m_libraryLocation = location; }
    QString libraryLocation() const { return m_libraryLocation; }

    // Set by Cancel Encoding, cleared by Start Encoding; read at each track's end.
    bool CancelRequest() const { return m_cancelRequest; }
    // True while an encode runs (from its start until its end or failure is handled).
    bool isEncoding() const;

    // On Yes to the question, moves every Holding track to the end of the
    // Queue in Holding's order. Asks nothing when Holding is empty.
    void AddHoldingToQueue();
    // Starts the encode of the first queued track with the current options;
    // false when the Queue is empty or an encode runs. Throws
    // std::runtime_error when the track cannot be encoded (no input file name,
    // an MP3 of this run in the way) or no worker can be made; nothing has
    // started then.
    bool EncodeNextTrack();

    // For the window's close handler, before anything else there runs the
    // event loop. Stops a running encode after its current chunk (its input is
    // never deleted), waits for the worker and ends the driver's work for
    // good. Idempotent.
    void Shutdown();
    bool isShutDown() const { return m_shutDown; }

public slots:
    // Start Encoding: clears the cancel request, offers the Holding tracks and
    // starts the first queued track. A track or a library that cannot be
    // encoded is reported through the error box; the tracks stay queued.
    void tbbtnStartEncodeClick();
    // Cancel Encoding: stops the running encode after its current chunk and
    // sets the cancel request. Asks nothing.
    void tbbtnCancelEncodeClick();
    // "Use DLL" changed (or the window is shown): when checked, the library
    // version is sent out through versionTextChanged.
    void chbxUseDLLClick(bool checked);

signals:
    // Status-bar panel 0.
    void statusTextChanged(const QString &text);
    // The gauge of status-bar panel 1, 0 to 100.
    void gaugeChanged(int percent);
    // The text of the "DLL Info" version box.
    void versionTextChanged(const QString &text);

private:
    // One place where a track is encoded and what the driver knows of it.
    struct Slot
    {
        EncoderSlot *encoder = nullptr;
        bool active = false;        // started, and its end or failure not yet handled
        TfileInfo *track = nullptr; // the record started; nullptr once it left the Queue
        QString input;              // the paths as the encode got them
        QString output;
    };

    // The encoder's events, for the slot that raised them.
    void bladeDLLEncodeStart(Slot &slot, const QString &FileNameIn, const QString &FileNameOut);
    void bladeDLLEncodeProgress(Slot &slot, const QString &FileNameIn, int PercentDone);
    void bladeDLLEncodeEnd(Slot &slot, const QString &FileNameIn, qint32 FileSize);
    void bladeDLLEncodeFailed(Slot &slot, const QString &FileNameIn, const QString &Message);

    // False once the window is closing or the lists are gone.
    bool acting() const;
    void showError(const QString &message);

    // Starts tracks while the run may go on; a failure to start one ends the
    // run and is shown.
    void startTracks();
    Slot *freeSlot() const;
    // The first queued track that no encode has in hand.
    TfileInfo *nextWaitingTrack() const;
    bool inFlight(const TfileInfo *track, const Slot *except = nullptr) const;
    // The Queue entry an event of the slot is about: the first entry whose
    // text is the input path, the slot's own track first; -1 when none.
    int queuedIndexOf(const Slot &slot, const QString &FileNameIn) const;
    // The slot's encode is over; written: its MP3 stays.
    void endSlot(Slot &slot, bool written);
    // The Queue lost entries: their records are no longer a slot's track.
    void queueRowsLeaving(int first, int last);
    void queueChanged();

    QPointer<TrackLists> m_lists;
    AskYesNo m_askYesNo;
    ShowError m_showError;
    TBladeOptions m_bladeOptions;
    QString m_libraryLocation;
    std::vector<std::unique_ptr<Slot>> m_slots;
    RunOutputs m_outputs;
    bool m_cancelRequest = false;
    // Set when a track of the run failed or vanished: no further track starts.
    bool m_stopping = false;
    bool m_shutDown = false;
};
