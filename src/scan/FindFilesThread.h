#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <exception>
#include <vector>

class QEventLoop;
class TFindFiles;

// Runs a scan on a thread of its own while the calling (window) thread keeps
// handling events, so a window can take a press of "Stop" at once and repaint
// while a large or slow tree is walked.
//
// The scan's notifications are handed to the thread that made this object and
// come out there, in order, as the signals below. The scan never waits for
// them: they are collected and handed over in batches every CollectInterval
// milliseconds, so a fast walk is not slowed by the window, and the window's
// event queue is never flooded. The stop flag is the one thing both threads
// touch while the scan runs (it is atomic).
class FindFilesThread : public QThread
{
    Q_OBJECT

public:
    static constexpr int CollectInterval = 15;

    // The scan must outlive this object. Its notifications are replaced while
    // Execute() runs.
    explicit FindFilesThread(TFindFiles *findFiles, QObject *parent = nullptr);
    // Stops a scan still running and waits for it.
    ~FindFilesThread() override;

    // Starts the scan and handles this thread's events until it has ended and
    // every notification has been delivered. An exception thrown by the scan
    // is thrown again here.
    void Execute();

signals:
    void beforeExecute();
    // foundCount: the scan's found-file count when the folder was entered.
    void newPath(const QString &path, int foundCount);
    void afterExecute();
    // After each batch of notifications handed over together: a window can
    // refresh its display once here rather than once per notification.
    void handedOver();

protected:
    void run() override;

private:
    struct Notice
    {
        enum class Kind
        {
            BeforeExecute,
            NewPath,
            AfterExecute,
            End
        } kind;
        QString path;
        int foundCount = 0;
    };

    void post(Notice notice);
    void deliver();

    TFindFiles *m_findFiles;
    QMutex m_mutex;
    std::vector<Notice> m_notices; // guarded by m_mutex
    std::exception_ptr m_failure;  // written by the scan's thread before it posts End
    bool m_ended = false;
    QEventLoop *m_loop = nullptr;
};
