#include "settings/MostRecentFirst.h"

void putFirst(QStringList &list, const QString &entry, qsizetype maxCount, Qt::CaseSensitivity cs)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (QString::compare(list.at(i), entry, cs) == 0) {
            list.removeAt(i);
            break;
        }
    }
    list.prepend(entry);
    while (list.size() > maxCount)
        list.removeLast();
}
