#include "widgets/Hint.h"

#include <QAction>
#include <QWidget>

Hint Hint::split(const QString &hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {hint, hint};
    return {hint.left(bar), hint.mid(bar + 1)};
}

void setHint(QWidget *widget, const QString &hint)
{
    const Hint parts = Hint::split(hint);
    widget->setToolTip(parts.shortPart);
    widget->setStatusTip(parts.longPart);
}

void setHint(QAction *action, const QString &hint)
{
    const Hint parts = Hint::split(hint);
    action->setToolTip(parts.shortPart);
    action->setStatusTip(parts.longPart);
}

QString nearestLongHint(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (!w->statusTip().isEmpty())
            return w->statusTip();
        if (w->isWindow())
            break;
    }
    return {};
}
