// Started by tst_systempage: sets its own process to the class of one item of
// "System Priority" through the program's own setter, while one thread is
// already running, then starts another and prints the nice value of each:
//   main=<n> running=<n> later=<n>
// Before that every thread runs at nice 7, so a class that asks for 0 shows.

#include "platform/SystemPriority.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

long threadId()
{
    return long(syscall(SYS_gettid));
}

int niceOf(long tid)
{
    return getpriority(PRIO_PROCESS, id_t(tid));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const int item = std::atoi(argv[1]);
    setpriority(PRIO_PROCESS, id_t(threadId()), 7);

    std::mutex mutex;
    std::condition_variable changed;
    long runningTid = 0;
    bool reported = false;
    std::thread running([&] {
        std::unique_lock<std::mutex> lock(mutex);
        runningTid = threadId();
        changed.notify_all();
        changed.wait(lock, [&] { return reported; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return runningTid != 0; });
    }

    setOwnPriorityClass(priorityClassForItem(item));

    int later = 99;
    std::thread(([&] { later = niceOf(threadId()); })).join();
    const int main = niceOf(threadId());
    const int runningNice = niceOf(runningTid);
    {
        std::lock_guard<std::mutex> lock(mutex);
        reported = true;
    }
    changed.notify_all();
    running.join();
    std::printf("main=%d running=%d later=%d\n", main, runningNice, later);
    return 0;
}
