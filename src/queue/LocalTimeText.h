#pragma once

#include <QDateTime>
#include <QString>

// The system's long time format without the time-zone name that Qt's long
// format carries: the clock and the tracks' start and end times show wall-clock
// time, as the desktop's own long time does.
QString longTimeFormat();

// Short date, a blank, long time: how the tracks keep their start and end times.
QString localDateTimeText(const QDateTime &when);
