#include "platform/SystemPriority.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#endif

PriorityClass priorityClassForItem(int itemIndex)
{
    switch (itemIndex) {
    case 0:
        return PriorityClass::RealTime;
    case 1:
        return PriorityClass::High;
    case 3:
        return PriorityClass::Idle;
    default:
        return PriorityClass::Normal;
    }
}

int niceValueOf(PriorityClass priorityClass)
{
    switch (priorityClass) {
    case PriorityClass::RealTime:
        return -20;
    case PriorityClass::High:
        return -10;
    case PriorityClass::Idle:
        return 19;
    case PriorityClass::Normal:
        break;
    }
    return 0;
}

#ifdef Q_OS_WIN

void setProcessPriorityClass(qint64 pid, PriorityClass priorityClass)
{
    DWORD value = NORMAL_PRIORITY_CLASS;
    switch (priorityClass) {
    case PriorityClass::RealTime:
        value = REALTIME_PRIORITY_CLASS;
        break;
    case PriorityClass::High:
        value = HIGH_PRIORITY_CLASS;
        break;
    case PriorityClass::Idle:
        value = IDLE_PRIORITY_CLASS;
        break;
    case PriorityClass::Normal:
        break;
    }
    HANDLE process = OpenProcess(PROCESS_SET_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return;
    SetPriorityClass(process, value);
    CloseHandle(process);
}

#else

void setProcessPriorityClass(qint64 pid, PriorityClass priorityClass)
{
    const int nice = niceValueOf(priorityClass);
    // A thread started while the list is walked is caught by the next walk
    // (or took the value of a thread already set).
    QSet<qint64> done;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (int walk = 0; walk < 4; ++walk) {
        bool found = false;
        const QStringList names = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            bool ok = false;
            const qint64 tid = name.toLongLong(&ok);
            if (!ok || done.contains(tid))
                continue;
            found = true;
            done.insert(tid);
            setpriority(PRIO_PROCESS, id_t(tid), nice);
        }
        if (!found)
            break;
    }
    if (done.isEmpty())
        setpriority(PRIO_PROCESS, id_t(pid), nice);
}

#endif

void setOwnPriorityClass(PriorityClass priorityClass)
{
    setProcessPriorityClass(QCoreApplication::applicationPid(), priorityClass);
}
