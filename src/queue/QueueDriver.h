#pragma once

#include "encoder/TBladeOptions.h"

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
    // nothing when the Queue is empty or an encode runs. Throws
    // std::runtime_error when no worker can be made.
    void EncodeNextTrack();

    // For the window's close handler, before anything else there runs the
    // event loop. Stops a running encode after its current chunk (its input is
    // never deleted), waits for the worker and ends the driver's work for
    // good. Idempotent.
    void Shutdown();
    bool isShutDown() const { return m_shutDown; }

public slots:
    // Start Encoding: clears the cancel request, offers the Holding tracks and
    // starts the first queued track. Reports no failure.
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
        bool active = false; // started, and its end or failure not yet handled
    };

    // The encoder's events, for the slot that raised them.
    void bladeDLLEncodeStart(Slot &slot, const QString &FileNameIn, const QString &FileNameOut);
    void bladeDLLEncodeProgress(Slot &slot, const QString &FileNameIn, int PercentDone);
    void bladeDLLEncodeEnd(Slot &slot, const QString &FileNameIn, qint32 FileSize);
    void bladeDLLEncodeFailed(Slot &slot, const QString &FileNameIn, const QString &Message);

    // False once the window is closing or the lists are gone.
    bool acting() const;
    void showError(const QString &message);

    QPointer<TrackLists> m_lists;
    AskYesNo m_askYesNo;
    ShowError m_showError;
    TBladeOptions m_bladeOptions;
    QString m_libraryLocation;
    std::vector<std::unique_ptr<Slot>> m_slots;
    bool m_cancelRequest = false;
    bool m_shutDown = false;
};
