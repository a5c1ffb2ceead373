#include "queue/RunStatus.h"

#include <algorithm>
#include <cmath>

int RunStatus::percentOf(qint64 done, qint64 total)
{
    if (total <= 0 || done <= 0)
        return 0;
    if (done >= total)
        return 100;
    // In floating point: byte counts of a large collection times 100 may not fit 64 bits.
    return int(std::floor(double(done) * 100.0 / double(total)));
}

qint64 RunStatus::estimateSecondsLeft(qint64 done, qint64 total, qint64 elapsedMs)
{
    if (done <= 0 || elapsedMs < 1000)
        return -1;
    if (done >= total)
        return 0;
    const double leftMs = double(total - done) * double(elapsedMs) / double(done);
    return qint64(std::ceil(leftMs / 1000.0));
}

QString RunStatus::timeText(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
