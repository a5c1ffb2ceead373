/*
 * Formats tracks' start and end times with the system locale, removing the time-zone letter from
 * the locale's long time format.
 */
#include "queue/LocalTimeText.h"

#include <QLocale>

QString longTimeFormat()
{
    const QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        // Only a t outside quotes is dropped, so quoted literal text keeps its t; "h:mm:ss t"
        // becomes "h:mm:ss ", and simplified trims the trailing blank.
        if (quoted || c != QLatin1Char('t'))
            result += c;
    }
    return result.simplified();
}

QString localDateTimeText(const QDateTime &when)
{
    const QLocale locale = QLocale::system();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), longTimeFormat());
}
