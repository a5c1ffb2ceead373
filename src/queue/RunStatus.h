#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// How far a run of the Queue is: the audio bytes of its tracks done out of
// the run's total, how many tracks are through, and the time left.
struct RunStatus
{
    bool running = false;    // a run is going on
    bool parallel = false;   // more than one track may encode at once
    int percent = 0;         // of the run's audio bytes, 0 to 100
    qint64 secondsLeft = -1; // -1 while it cannot be estimated yet
    int tracksDone = 0;      // finished or failed in this run
    int tracksInRun = 0;     // done, encoding and still to start
    int encoding = 0;        // tracks encoding now

    // done of total as a whole percentage, rounded down; 0 for an empty total.
    static int percentOf(qint64 done, qint64 total);
    // The time left at the pace so far, rounded up to whole seconds; -1 before
    // a second has passed or anything is done.
    static qint64 estimateSecondsLeft(qint64 done, qint64 total, qint64 elapsedMs);
    // A time left as "m:ss", or "h:mm:ss" from an hour on.
    static QString timeText(qint64 seconds);
};

Q_DECLARE_METATYPE(RunStatus)
