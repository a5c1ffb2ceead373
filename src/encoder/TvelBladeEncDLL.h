#pragma once

#include "encoder/BladeEncEvents.h"
#include "encoder/EncodeSettings.h"
#include "encoder/TvelBladeEncDLLThread.h"
#include "options/BladeOptionSet.h"

#include <QObject>
#include <QPointer>
#include <QString>

// The encoder component the main window owns. It holds the settings of the
// next encode, starts one encode at a time by making a worker
// (TvelBladeEncDLLThread) with copies of them, and reports the version of the
// library the current worker loaded. It never touches a file or the library.
//
// Everything here runs on the thread the component lives in (the window's);
// with MultiThreaded true that thread must run an event loop, as the worker
// hands its events over to it.
//
// Closing: the destructor calls Shutdown(), which stops a running encode after
// its current chunk, releases a worker waiting for this thread without running
// any further handler, and joins every worker thread. The window may call
// Shutdown() itself earlier (from its close handler); after it, Execute does
// nothing.
class TvelBladeEncDLL : public QObject, public EncodeSettingsHolder
{
    Q_OBJECT
    Q_PROPERTY(QString DLLVersion READ GetDLLVersion WRITE SetNothingStr)
    Q_PROPERTY(QString EngineVersion READ GetEngineVersion WRITE SetNothingStr)
    Q_PROPERTY(QString FileIn READ getFileIn WRITE setFileIn)
    Q_PROPERTY(QString FileOut READ getFileOut WRITE setFileOut)
    Q_PROPERTY(QString DLLLocation READ getDLLLocation WRITE setDLLLocation)
    Q_PROPERTY(bool DLLLoaded READ GetLoadDLL WRITE SetLoadDLL)
    Q_PROPERTY(bool MultiThreaded READ GetMultiThreaded WRITE SetMultiThreaded)
    Q_PROPERTY(quint16 BitRate READ getBitRate WRITE setBitRate)
    Q_PROPERTY(BladeOptionSet BladeOptions READ getBladeOptions WRITE setBladeOptions)

public:
    explicit TvelBladeEncDLL(QObject *AOwner, const QString &DLLLocation = QString());
    ~TvelBladeEncDLL() override;

    // Starts one encode of FileIn to FileOut with the settings as they are now.
    // Does nothing while busy or after Shutdown. Throws std::runtime_error
    // when the worker cannot be made (the component is idle again and has no
    // current worker), and in single-threaded mode when the encode fails.
    void Execute();

    // Stops and joins every worker; see the class comment. Idempotent.
    void Shutdown();
    // Shutdown without the joining: every worker stops after its current
    // chunk, runs no further handler and leaves no partial MP3.
    void Abandon();

    // Cancel: the current worker's terminate request (stops after the current
    // chunk, flushes, closes, raises EncodeEnd). Nothing without a worker.
    void TerminateCurrent();
    TvelBladeEncDLLThread *currentWorker() const { return m_worker; }
    bool isBusy() const { return m_busy; }

    // "N/A" unless there is a current worker that has the library loaded.
    QString GetDLLVersion() const;
    QString GetEngineVersion() const;
    void SetNothingStr(const QString &) {}
    bool GetLoadDLL() const;
    // Without a current worker nothing happens; true loads the library into the
    // current worker from DLLLocation, false releases it.
    void SetLoadDLL(bool value);
    bool GetMultiThreaded() const { return m_MultiThreaded; }
    void SetMultiThreaded(bool value) { m_MultiThreaded = value; }
    // The settings of the next encode (see EncodeSettingsHolder) go to the
    // worker as a copy; the location is the component's own.
    QString getDLLLocation() const { return m_DLLLocation; }
    void setDLLLocation(const QString &value) { m_DLLLocation = value; }

private:
    void SetupThreadInfo();
    void OnTerminate(QObject *Sender);
    // Lets go of the current worker: deleted once its thread has finished,
    // never waited for here (this may run inside one of its own events).
    void releaseWorker();

    QString m_DLLLocation;
    bool m_MultiThreaded = false;

    QPointer<TvelBladeEncDLLThread> m_worker;
    bool m_busy = false;
    bool m_shutDown = false;
};
