#pragma once

#include <QObject>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

// Runs calls on the thread this object lives in (the window's thread) for a
// worker thread, and makes the worker wait until each call has returned. An
// exception thrown by the call comes back to the worker. abandon() releases a
// waiting worker at once and turns every later run() into a no-op, so a window
// that is closing never waits for a worker that waits for the window.
//
// The worker side waits on a std::mutex and std::condition_variable rather than
// on a blocking queued call, because a blocking queued call cannot be released
// from the window's side without running or dropping Qt's own event.
class HandOver : public QObject
{
    Q_OBJECT

public:
    enum Result
    {
        Ran,
        Abandoned,
    };

    explicit HandOver(QObject *parent = nullptr);
    ~HandOver() override;

    // Called on the window's thread the call runs at once. Returns Abandoned,
    // without running the call, once abandon() has been called; a call already
    // running on the window's thread then finishes there on its own.
    Result run(std::function<void()> call);

    // Thread-safe.
    void abandon();
    bool isAbandoned() const;

private slots:
    void deliver();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // The call the worker waits for; shared so that an abandoned worker may
    // leave while the window's thread is still inside the call.
    std::shared_ptr<std::function<void()>> m_pending;
    bool m_finished = false;
    std::exception_ptr m_error;
    bool m_abandoned = false;
};
