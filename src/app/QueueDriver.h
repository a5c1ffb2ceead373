#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class Prompt;
class SettingsPages;
class TrackLists;
class TvelBladeEncDLL;

// The main window's side of encoding: it turns the Queue into a run, one
// encode after another, always of the first queued track, through the encoder
// component bladeDLL, until the Queue is empty, the user cancels or an encode
// fails. Everything here runs on the window's thread; the worker hands the
// component's events over to it.
//
// The driver makes and owns bladeDLL (MultiThreaded, bit rate 0, empty
// library location, no options) and handles its events. Closing the window
// during an encode: Shutdown() (also run by the destructor) stops the encode
// after its current chunk, joins the worker and turns every later event into
// a no-op, so no handler touches the lists or the status bar any more.
class QueueDriver : public QObject
{
    Q_OBJECT

public:
    // Sets the text of status-bar panel 0.
    using StatusTextHook = std::function<void(const QString &text)>;
    // Sets the gauge of status-bar panel 1 (0 to 100).
    using GaugeHook = std::function<void(int percent)>;

    // None of the pointers is owned. prompt must be set and outlive the driver;
    // lists and settings are watched and left alone once they are gone.
    QueueDriver(TrackLists *lists, SettingsPages *settings, Prompt *prompt, StatusTextHook setStatusText,
                GaugeHook setGauge, QObject *parent = nullptr);
    ~QueueDriver() override;

    TvelBladeEncDLL *bladeDLL() const { return m_bladeDLL; }

    // Set by Cancel Encoding, cleared by Start Encoding; read at each track's end.
    bool CancelRequest() const { return m_cancelRequest; }

    // On Yes to the question, moves every Holding track to the end of the
    // Queue in Holding's order. Asks nothing when Holding is empty.
    void AddHoldingToQueue();
    // Starts the encode of the first queued track with the options of the
    // "Blade" page; nothing when the Queue is empty, ignored by bladeDLL while
    // an encode runs. Throws std::runtime_error when no worker can be made.
    void EncodeNextTrack();

    // For the window's close handler, before anything else there (saving
    // settings, the about box) runs the event loop. Stops a running encode
    // after its current chunk (its input is never deleted), waits for the
    // worker and ends the driver's work for good. Idempotent.
    void Shutdown();
    bool isShutDown() const { return m_shutDown; }

public slots:
    // Start Encoding: clears the cancel request, offers the Holding tracks and
    // starts the first queued track. Reports no failure.
    void tbbtnStartEncodeClick();
    // Cancel Encoding: stops the running encode after its current chunk and
    // sets the cancel request. Asks nothing.
    void tbbtnCancelEncodeClick();
    // Shows the library version of bladeDLL in stxtDLLVersion when "Use DLL"
    // is checked; run by the window's FormShow and when the box changes.
    void chbxUseDLLClick();

public:
    // bladeDLL's events.
    void bladeDLLEncodeStart(QObject *Sender, const QString &FileNameIn, const QString &FileNameOut);
    void bladeDLLEncodeProgress(QObject *Sender, const QString &FileNameIn, int PercentDone);
    void bladeDLLEncodeEnd(QObject *Sender, const QString &FileNameIn, qint32 FileSize);
    void bladeDLLEncodeFailed(QObject *Sender, const QString &FileNameIn, const QString &Message);

private:
    // False once the window is closing or the lists are gone.
    bool acting() const;

    QPointer<TrackLists> m_lists;
    QPointer<SettingsPages> m_settings;
    Prompt *m_prompt;
    StatusTextHook m_setStatusText;
    GaugeHook m_setGauge;
    TvelBladeEncDLL *m_bladeDLL;
    bool m_cancelRequest = false;
    bool m_shutDown = false;
};
