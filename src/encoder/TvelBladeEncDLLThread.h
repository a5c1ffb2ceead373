#pragma once

#include "encoder/BladeEncEvents.h"
#include "encoder/EncodeLoudness.h"
#include "encoder/EncodeSettings.h"
#include "encoder/FileState.h"
#include "encoder/HandOver.h"
#include "options/BladeOptionSet.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <mutex>

// The worker that turns one input audio file into one MP3 file through the
// encoder library. Making it loads the library; it then runs one encode,
// either on its own thread (start(), whose run() calls Execute) or on the
// thread that calls Execute directly. A worker is used for one encode only.
//
// On its own thread every event and the end notice are run on the thread the
// worker object lives in (the window's thread) and waited for, in the order
// raised; an exception thrown there ends the encode like a failure of the step
// that raised the event. Failures of an encode on its own thread are handed to
// EncodeFailed after the end notice (or logged when none is set); an encode
// run through Execute on the caller's thread throws std::runtime_error instead,
// with the message as UTF-8.
class TvelBladeEncDLLThread : public QThread, public EncodeSettingsHolder
{
    Q_OBJECT
    Q_PROPERTY(QString DLLVersion READ GetDLLVersion WRITE SetNothingStr)
    Q_PROPERTY(QString EngineVersion READ GetEngineVersion WRITE SetNothingStr)
    Q_PROPERTY(QString FileIn READ getFileIn WRITE setFileIn)
    Q_PROPERTY(QString FileOut READ getFileOut WRITE setFileOut)
    Q_PROPERTY(QString DLLLocation READ getDLLLocation WRITE setDLLLocation)
    Q_PROPERTY(bool DLLLoaded READ GetDLLLoaded WRITE SetDLLLoaded)
    Q_PROPERTY(quint16 BitRate READ getBitRate WRITE setBitRate)
    Q_PROPERTY(BladeOptionSet BladeOptions READ getBladeOptions WRITE setBladeOptions)

public:
    // Stores the location and loads the library from it (LoadBladeDLL); throws
    // its failure, so no worker results. CreateSuspended false starts the
    // thread at once.
    TvelBladeEncDLLThread(bool CreateSuspended, const QString &DLLLocation, QObject *parent = nullptr);
    // Stops a running encode after its current chunk without running further
    // handlers, and joins the thread. Does not release the library.
    ~TvelBladeEncDLLThread() override;

    // Loads and binds the library and reads its version. An empty location
    // means "BLADEENC.DLL"; a location without ".DLL" (compared with case) is a
    // folder. Failures: "DLL Already Lodaed!", "Unable to load BLade DLL :"
    // plus the name tried, "Unable to get BladeEnc interface".
    void LoadBladeDLL(const QString &Location);
    // Releases the library when a handle is held; the only place that does.
    // Refused (std::runtime_error) while this worker's encode runs.
    void FreeBladeDLL();

    // The thread's body: one encode of FileIn to FileOut, then the end notice,
    // given exactly once however the encode ends.
    void Execute();
    // One encode, in its steps (see the private members below): refuse what
    // can be refused and raise EncodeStart, open the stream, encode the chunks,
    // flush and close, put the MP3 in place; then the end notice and
    // EncodeEnd. Throws the failure of the step where it happened.
    void EncodeFile(const QString &FileNameIn, const QString &FileNameOut);

    // The terminate request: a running encode stops after its current chunk's
    // progress event. Kept in a flag of our own as well, because QThread
    // ignores requestInterruption() on a thread that is not running (the
    // single-threaded path).
    void Terminate();
    bool Terminated() const;
    // Terminate, and release a wait for the window's thread now and for good:
    // no further handler of this worker runs. Thread-safe.
    void Abandon();
    // Waits for the thread to end, then makes everything it did visible here.
    // QThread::wait alone synchronises through Qt's own locks, which thread
    // checkers cannot see; the worker's last step passes m_exitMutex.
    void join();

    QString GetDLLVersion() const { return m_DLLVersion; }
    QString GetEngineVersion() const { return m_EngineVersion; }
    void SetNothingStr(const QString &) {}
    // The settings of the encode come from the component in one assignment
    // (setSettings); the location is the worker's own.
    QString getDLLLocation() const { return m_DLLLocation; }
    void setDLLLocation(const QString &value) { m_DLLLocation = value; }
    bool GetDLLLoaded() const { return m_DLLLoaded.load(); }
    void SetDLLLoaded(bool value);
    // What the current encode measured of its track's loudness (with
    // EncodeQuality::measuresGain); set before Mp3Ready is raised, and read
    // by the Mp3Ready handler through its Sender, on this worker's thread.
    EncodeLoudness loudness() const { return m_loudness; }
    // What the MP3 records of its input (see Mp3InputRecord): read by the
    // Mp3Ready handler through its Sender, on this worker's thread.
    struct EncodedInput
    {
        FileState state; // the input as the encode opened it
        bool deleteAfter = false;
        bool partial = false; // the MP3 holds only part of it
        QString readFrom;     // where its tags can still be read (its open handle), or empty
    };
    EncodedInput encodedInput() const { return m_encodedInput; }
    // The end-notice handler, set by the component that made this worker.
    void setOnTerminate(const NotifyHandler &handler) { m_OnTerminate = handler; }

protected:
    void run() override;

private:
    struct EncodeRun;
    // The steps of EncodeFile, in order; each throws its failure.
    bool announceEncode(EncodeRun &run);
    void openStream(EncodeRun &run);
    void encodeChunks(EncodeRun &run);
    void flushAndClose(EncodeRun &run);
    void putMp3InPlace(EncodeRun &run);

    // Runs a handler on the window's thread and waits; false when abandoned.
    bool raise(std::function<void()> call);
    void giveEndNotice();
    void reportFailure(const QString &message);
    // InputKept, or the log without a handler.
    void reportInputKept(const QString &in, const QString &reason);
    // InputRemoved, when there is a handler.
    void reportInputRemoved(const QString &in, bool movedToTrash);

    QString m_DLLVersion;
    QString m_EngineVersion;
    QString m_DLLLocation;
    std::atomic<bool> m_DLLLoaded{false};
    NotifyHandler m_OnTerminate;
    EncodeLoudness m_loudness;
    EncodedInput m_encodedInput;

    void *m_module = nullptr; // the loaded library's handle
    bool m_endNoticeGiven = false;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_abandoned{false}; // stopped for good (Abandon)
    std::atomic<bool> m_inExecute{false};
    std::mutex m_exitMutex;
    HandOver m_handOver;
};
