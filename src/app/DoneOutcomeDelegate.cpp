#include "app/DoneOutcomeDelegate.h"

#include "app/TrackListView.h"
#include "tracks/TfileInfo.h"
#include "tracks/TrackList.h"

#include <QStyle>

DoneOutcomeDelegate::DoneOutcomeDelegate(TrackListView *view) : QStyledItemDelegate(view), m_view(view) {}

QIcon DoneOutcomeDelegate::iconOf(const QModelIndex &index) const
{
    using Outcome = TfileInfo::Outcome;
    QStyle *style = m_view->style();
    switch (Outcome(index.data(TrackList::OutcomeRole).toInt())) {
    case Outcome::None:
        break;
    case Outcome::Encoded:
        return style->standardIcon(QStyle::SP_DialogApplyButton, nullptr, m_view);
    case Outcome::Kept:
        return style->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, m_view);
    case Outcome::Skipped:
        return style->standardIcon(QStyle::SP_ArrowRight, nullptr, m_view);
    case Outcome::Failed:
        return style->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, m_view);
    case Outcome::Cancelled:
        return style->standardIcon(QStyle::SP_DialogCancelButton, nullptr, m_view);
    }
    return QIcon();
}

int DoneOutcomeDelegate::iconRoom() const
{
    const int size = m_view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_view);
    return size + m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 2;
}

QSize DoneOutcomeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    return {m_view->lineWidth() + iconRoom(), natural.height()};
}

void DoneOutcomeDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QIcon icon = iconOf(index);
    if (icon.isNull())
        return;
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->icon = icon;
    const int size = m_view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_view);
    option->decorationSize = QSize(size, size);
}
