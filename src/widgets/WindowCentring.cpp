/*
 * Moves a window so its frame's centre sits over another widget's frame centre; nothing happens if
 * either is null.
 */
#include "widgets/WindowCentring.h"

#include <QWidget>

void centreOver(QWidget *window, const QWidget *over)
{
    if (!window || !over)
        return;
    const QRect outer = over->frameGeometry();
    const QRect own = window->frameGeometry();
    window->move(outer.left() + outer.width() / 2 - own.width() / 2,
                 outer.top() + outer.height() / 2 - own.height() / 2);
}
