#include "cli/StopSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::atomic<bool> stopSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

#ifdef Q_OS_UNIX
int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int)
{
    stopSignalled.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}
#endif

} // namespace

#ifdef Q_OS_UNIX
struct StopSignals::Saved
{
    struct sigaction oldInt = {};
    struct sigaction oldTerm = {};
};
#endif

const std::atomic<bool> *StopSignals::flag()
{
    return &stopSignalled;
}

StopSignals::StopSignals(std::function<void()> onStop)
{
    stopSignalled.store(false);
#ifdef Q_OS_UNIX
    if (::pipe(signalPipe) != 0)
        return;
    for (int fd : signalPipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    m_notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [onStop] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        onStop();
    });
    m_saved = std::make_unique<Saved>();
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    // Calls in progress (a line being written) go on after the handler.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_saved->oldInt);
    sigaction(SIGTERM, &action, &m_saved->oldTerm);
#else
    Q_UNUSED(onStop);
#endif
}

StopSignals::~StopSignals()
{
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    sigaction(SIGINT, &m_saved->oldInt, nullptr);
    sigaction(SIGTERM, &m_saved->oldTerm, nullptr);
    m_notifier.reset();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
#endif
}
