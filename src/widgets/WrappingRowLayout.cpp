/*
 * Lays out its items left to right when the given width holds them all at full width, and top to
 * bottom otherwise, switching its own box direction inside setGeometry. Three measures take only
 * the visible items, each at the larger of its minimum and hint, and sizeHint, minimumSize and
 * heightForWidth combine them. Because it reports height for width, parents ask it for the height
 * at each width they offer.
 */
#include "widgets/WrappingRowLayout.h"

#include <QWidget>

#include <algorithm>

WrappingRowLayout::WrappingRowLayout(QWidget *parent) : QBoxLayout(QBoxLayout::LeftToRight, parent) {}

int WrappingRowLayout::sideBySideWidth() const
{
    int width = 0;
    int shown = 0;
    for (int i = 0; i < count(); ++i) {
        const QLayoutItem *item = itemAt(i);
        if (item->isEmpty())
            continue;
        // The larger of minimum and hint, so no item is squeezed below what it asks.
        width += std::max(item->minimumSize().width(), item->sizeHint().width());
        ++shown;
    }
    const QMargins margins = contentsMargins();
    // Spacing falls only between shown items, and a negative spacing counts as zero. E.g. widths
    // 80 and 120, spacing 6, margins 9 each side: 80 + 120 + 6 + 18 = 224.
    return width + std::max(0, shown - 1) * std::max(0, spacing()) + margins.left() + margins.right();
}

bool WrappingRowLayout::sideBySideAt(int width) const
{
    // A width exactly equal to the need still fits side by side.
    return width >= sideBySideWidth();
}

int WrappingRowLayout::stackedHeight() const
{
    int height = 0;
    int shown = 0;
    for (int i = 0; i < count(); ++i) {
        const QLayoutItem *item = itemAt(i);
        if (item->isEmpty())
            continue;
        height += std::max(item->minimumSize().height(), item->sizeHint().height());
        ++shown;
    }
    const QMargins margins = contentsMargins();
    return height + std::max(0, shown - 1) * std::max(0, spacing()) + margins.top() + margins.bottom();
}

int WrappingRowLayout::rowHeight() const
{
    int height = 0;
    for (int i = 0; i < count(); ++i) {
        const QLayoutItem *item = itemAt(i);
        if (!item->isEmpty())
            height = std::max({height, item->minimumSize().height(), item->sizeHint().height()});
    }
    const QMargins margins = contentsMargins();
    // The tallest shown item plus vertical margins; with no shown items, just the margins.
    return height + margins.top() + margins.bottom();
}

QSize WrappingRowLayout::sizeHint() const
{
    return {sideBySideWidth(), rowHeight()};
}

QSize WrappingRowLayout::minimumSize() const
{
    // As narrow as the widest widget; as high as the widgets stand now.
    int width = 0;
    for (int i = 0; i < count(); ++i) {
        const QLayoutItem *item = itemAt(i);
        if (!item->isEmpty())
            width = std::max(width, item->minimumSize().width());
    }
    const QMargins margins = contentsMargins();
    width += margins.left() + margins.right();
    // The height follows the current direction, so it changes once setGeometry switches it.
    return {width, direction() == QBoxLayout::LeftToRight ? rowHeight() : stackedHeight()};
}

int WrappingRowLayout::heightForWidth(int width) const
{
    return sideBySideAt(width) ? rowHeight() : stackedHeight();
}

void WrappingRowLayout::setGeometry(const QRect &rect)
{
    // Decided from the width actually given, by the same test heightForWidth uses, so the height
    // reported matches the arrangement.
    const Direction wanted = sideBySideAt(rect.width()) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (wanted != direction()) {
        setDirection(wanted);
        // The row's height changed with it. The layouts around it make room
        // once this pass of laying out is over: within it they would keep
        // the height they have just worked out.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The widget may be gone or detached by the time the queued call runs, hence the
                // check.
                QWidget *widget = parentWidget();
                if (!widget)
                    return;
                if (QLayout *top = widget->layout())
                    top->invalidate();
                widget->updateGeometry();
            },
            Qt::QueuedConnection);
    }
    // Runs after any switch of direction, so the items are placed in the new direction within this
    // same pass.
    QBoxLayout::setGeometry(rect);
}
