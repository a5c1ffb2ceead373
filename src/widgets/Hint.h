#pragma once

#include <QString>

class QAction;
class QWidget;

// Hints are written "short|long": the short part is the tooltip, the long part
// the status-bar text. A hint without "|" is both.
struct Hint
{
    QString shortPart;
    QString longPart;

    static Hint split(const QString &hint);
};

void setHint(QWidget *widget, const QString &hint);
void setHint(QAction *action, const QString &hint);

// The long hint of the widget, or of the nearest widget that contains it and
// has one; empty when none has.
QString nearestLongHint(const QWidget *widget);
