#include "app/QueueProgressDelegate.h"

#include "app/TrackListView.h"
#include "queue/QueueDriver.h"
#include "tracks/TrackList.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

QString percentText(int percent)
{
    return QStringLiteral("  %1%").arg(percent);
}

} // namespace

QueueProgressDelegate::QueueProgressDelegate(TrackListView *view, const QueueDriver *driver)
    : QStyledItemDelegate(view), m_view(view), m_driver(driver)
{
    // The percentages keep their place in the viewport: scrolling sideways
    // moves the lines under them, so the lines are drawn again.
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, view->viewport(), qOverload<>(&QWidget::update));
}

int QueueProgressDelegate::percentShown(const QModelIndex &index) const
{
    const auto *list = qobject_cast<const TrackList *>(index.model());
    if (!m_driver || !list || !m_driver->runStatus().parallel)
        return -1;
    return m_driver->percentOf(list->at(index.row()));
}

QString QueueProgressDelegate::lineText(const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const int percent = percentShown(index);
    return percent < 0 ? text : text + percentText(percent);
}

QRect QueueProgressDelegate::percentArea(const QRect &line, const QRect &visible, int width)
{
    const int right = std::min(line.right(), visible.right());
    const int left = std::max(line.left(), right - width + 1);
    return {QPoint(left, line.top()), QPoint(right, line.bottom())};
}

QRect QueueProgressDelegate::percentArea(const QModelIndex &index) const
{
    return percentArea(m_view->visualRect(index), m_view->viewport()->rect(), m_view->textWidth(percentText(100)));
}

QSize QueueProgressDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Room for a percentage only where one can be shown: with one track at a
    // time the lines are the paths alone, and need no sideways scrolling
    // that their text does not.
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    const bool percentages = !m_driver || m_driver->runStatus().parallel;
    return {m_view->lineWidth() + (percentages ? m_view->textWidth(percentText(100)) : 0), natural.height()};
}

void QueueProgressDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const int percent = percentShown(index);
    if (percent < 0)
        return;
    // Over the path's end, in the line's own colours.
    const QRect area = percentArea(option.rect, m_view->viewport()->rect(), m_view->textWidth(percentText(100)));
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                               : QPalette::Inactive;
    painter->save();
    painter->fillRect(area, option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    const int margin = m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1;
    painter->drawText(area.adjusted(0, 0, -margin, 0), Qt::AlignRight | Qt::AlignVCenter,
                      QStringLiteral("%1%").arg(percent));
    painter->restore();
}
