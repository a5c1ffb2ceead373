#pragma once

#include <QtGlobal>

#include <functional>

// The priority classes the "System Priority" group asks for. This platform
// has no real-time scheduler for a desktop program, so each class is a nice
// value: RealTime -20, High -10, Normal 0, Idle 19.
enum class PriorityClass
{
    RealTime,
    High,
    Normal,
    Idle
};

// The class an item of the group asks for: "RealTime", "High", "Normal" the
// normal class, "Low" the idle class; any other index the normal class.
PriorityClass priorityClassForItem(int itemIndex);

int niceValueOf(PriorityClass priorityClass);

// Sets a process to a class. Nice values belong to threads here, so every
// thread of the process is set; threads it starts later take their creator's
// value. A refused request changes nothing and is not reported.
void setProcessPriorityClass(qint64 pid, PriorityClass priorityClass);

// Sets this program's own process.
void setOwnPriorityClass(PriorityClass priorityClass);

// What the settings page calls; tests give one that records instead.
using PrioritySetter = std::function<void(PriorityClass priorityClass)>;
