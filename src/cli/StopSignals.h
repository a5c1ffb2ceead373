#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

class QSocketNotifier;

// SIGINT and SIGTERM while a command runs: the handler sets a flag and writes
// a byte to a pipe; the event loop reads the byte and calls onStop, so the
// run stops in an orderly way. Where no event loop runs (reading batch files,
// taking tracks from the Queue) the flag is read instead. The old handlers
// come back when this goes.
class StopSignals
{
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // Set by a stop signal since the last StopSignals was made.
    static const std::atomic<bool> *flag();
    static bool raised() { return flag()->load(); }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
#ifdef Q_OS_UNIX
    struct Saved;
    std::unique_ptr<Saved> m_saved;
#endif
};
