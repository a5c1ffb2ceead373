#include "encoder/HandOver.h"

#include <QThread>

HandOver::HandOver(QObject *parent) : QObject(parent) {}

HandOver::~HandOver()
{
    abandon();
}

HandOver::Result HandOver::run(std::function<void()> call)
{
    if (QThread::currentThread() == thread()) {
        if (isAbandoned())
            return Abandoned;
        call();
        return Ran;
    }

    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_abandoned)
        return Abandoned;
    m_pending = std::make_shared<std::function<void()>>(std::move(call));
    m_finished = false;
    m_error = nullptr;
    // By name, so the queued event is built and read inside Qt alone; our own
    // data passes through m_mutex.
    if (!QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection)) {
        m_pending.reset();
        return Abandoned;
    }
    m_wake.wait(lock, [this] { return m_finished || m_abandoned; });
    m_pending.reset();
    if (!m_finished)
        return Abandoned;
    std::exception_ptr error = std::exchange(m_error, nullptr);
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
    return Ran;
}

void HandOver::abandon()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_abandoned = true;
    }
    m_wake.notify_all();
}

bool HandOver::isAbandoned() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_abandoned;
}

void HandOver::deliver()
{
    std::shared_ptr<std::function<void()>> call;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_abandoned || !m_pending)
            return;
        call = m_pending;
    }

    std::exception_ptr error;
    try {
        (*call)();
    } catch (...) {
        error = std::current_exception();
    }

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An abandoned worker has left already; nobody reads the outcome.
        if (m_abandoned || m_pending != call)
            return;
        m_finished = true;
        m_error = error;
    }
    m_wake.notify_all();
}
