#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class QueueDriver;
class TrackListView;

// Draws the Queue's lines: while several tracks encode at once, each of them
// shows its percentage after its path. Every line is as wide as the view's
// line width plus room for that percentage, so the list scrolls sideways to
// read long paths as the other lists do.
class QueueProgressDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    QueueProgressDelegate(TrackListView *view, const QueueDriver *driver);

    // What the line of the entry reads.
    QString lineText(const QModelIndex &index) const;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    TrackListView *m_view;
    QPointer<const QueueDriver> m_driver;
};
