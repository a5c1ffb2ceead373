#include "app/QueueProgressDelegate.h"

#include "app/TrackListView.h"
#include "queue/QueueDriver.h"
#include "tracks/TrackList.h"

namespace {

QString percentText(int percent)
{
    return QStringLiteral("  %1%").arg(percent);
}

} // namespace

QueueProgressDelegate::QueueProgressDelegate(TrackListView *view, const QueueDriver *driver)
    : QStyledItemDelegate(view), m_view(view), m_driver(driver)
{}

QString QueueProgressDelegate::lineText(const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const auto *list = qobject_cast<const TrackList *>(index.model());
    if (!m_driver || !list || !m_driver->runStatus().parallel)
        return text;
    const int percent = m_driver->percentOf(list->at(index.row()));
    return percent < 0 ? text : text + percentText(percent);
}

QSize QueueProgressDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    return {m_view->lineWidth() + m_view->textWidth(percentText(100)), natural.height()};
}

void QueueProgressDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = lineText(index);
}
