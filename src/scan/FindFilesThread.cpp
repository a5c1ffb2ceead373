/*
 * Runs a TFindFiles scan on a worker thread while the calling thread spins a local event loop. The
 * scan's callbacks queue notices under a mutex. A timer on the calling thread drains that queue
 * and turns each notice into a signal, in order. The End notice is also handed over at once
 * through a queued call, which quits the loop. A failure caught on the worker is thrown again from
 * Execute().
 */
#include "scan/FindFilesThread.h"

#include "scan/TFindFiles.h"

#include <QEventLoop>
#include <QMutexLocker>
#include <QTimer>

#include <utility>

FindFilesThread::FindFilesThread(TFindFiles *findFiles, QObject *parent) : QThread(parent), m_findFiles(findFiles) {}

FindFilesThread::~FindFilesThread()
{
    if (isRunning()) {
        // Stop first, so the wait that follows lasts only until the scan notices the flag rather
        // than the whole walk.
        m_findFiles->Stop();
        wait();
    }
}

void FindFilesThread::post(Notice notice)
{
    const bool end = notice.kind == Notice::Kind::End;
    {
        QMutexLocker lock(&m_mutex);
        m_notices.push_back(std::move(notice));
    }
    // The scan never wakes the window's thread for a notification: that costs
    // more than entering a folder. The window's thread collects them on a
    // timer instead, a few dozen times a second; only the end is handed over
    // at once.
    if (end)
        QMetaObject::invokeMethod(this, &FindFilesThread::deliver, Qt::QueuedConnection);
}

void FindFilesThread::deliver()
{
    std::vector<Notice> notices;
    {
        QMutexLocker lock(&m_mutex);
        // Swapping takes the whole queue in one short lock, so the signals are emitted without
        // holding the mutex and the scan's posts never wait on slots.
        notices.swap(m_notices);
    }
    if (notices.empty())
        return;
    for (const Notice &notice : notices) {
        switch (notice.kind) {
        case Notice::Kind::BeforeExecute:
            emit beforeExecute();
            break;
        case Notice::Kind::NewPath:
            emit newPath(notice.path, notice.foundCount);
            break;
        case Notice::Kind::AfterExecute:
            emit afterExecute();
            break;
        case Notice::Kind::End:
            m_ended = true;
            if (m_loop)
                m_loop->quit();
            break;
        }
    }
    emit handedOver();
}

void FindFilesThread::run()
{
    try {
        m_findFiles->Execute();
    } catch (...) {
        m_failure = std::current_exception();
    }
    // Posted after m_failure is stored, so the failure is already set when the loop quits.
    post({Notice::Kind::End, QString(), 0});
}

void FindFilesThread::Execute()
{
    m_findFiles->BeforeExecute = [this](TFindFiles &) { post({Notice::Kind::BeforeExecute, QString(), 0}); };
    // Runs on the scan's thread; post() only queues, so the scan never waits for the window.
    m_findFiles->OnNewPath = [this](TFindFiles &sender, const QString &path, std::atomic<bool> &) {
        post({Notice::Kind::NewPath, path, sender.FoundCount()});
    };
    m_findFiles->AfterExecute = [this](TFindFiles &) { post({Notice::Kind::AfterExecute, QString(), 0}); };

    m_ended = false;
    m_failure = nullptr;
    QEventLoop loop;
    m_loop = &loop;
    QTimer collect;
    collect.setInterval(CollectInterval);
    connect(&collect, &QTimer::timeout, this, &FindFilesThread::deliver);
    collect.start();
    start();
    // The end is the last notice the scan's thread posts.
    if (!m_ended)
        loop.exec();
    m_loop = nullptr;
    // run() must have returned before the callbacks are cleared and m_failure is read.
    wait();

    m_findFiles->BeforeExecute = nullptr;
    m_findFiles->OnNewPath = nullptr;
    m_findFiles->AfterExecute = nullptr;
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}
