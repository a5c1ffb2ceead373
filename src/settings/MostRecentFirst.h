#pragma once

#include <QStringList>

// Puts an entry at the top of a most-recent-first list (the recent batch
// files, the favourite folders): an equal entry already in it moves to the
// top instead of being listed twice, and the oldest entries beyond maxCount
// drop out.
void putFirst(QStringList &list, const QString &entry, qsizetype maxCount, Qt::CaseSensitivity cs);
