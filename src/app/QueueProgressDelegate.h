#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class QueueDriver;
class TrackListView;

// Draws the Queue's lines: while several tracks encode at once, each of them
// shows its percentage at the right end of the part of its line the list
// shows, over the end of a path too long for the list, so it stays in view
// however long the path and wherever the list is scrolled. Every line is as
// wide as the view's line width plus room for that percentage, so the list
// scrolls sideways to read long paths as the other lists do, and scrolled to
// its end a path's last characters stand left of the percentage.
class QueueProgressDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    QueueProgressDelegate(TrackListView *view, const QueueDriver *driver);

    // What the line of the entry reads: its path, and its percentage while it
    // encodes in a run of several tracks at once.
    QString lineText(const QModelIndex &index) const;
    // The entry's percentage as shown; -1 when it shows none.
    int percentShown(const QModelIndex &index) const;
    // Where the entry's percentage is drawn, in the view's viewport.
    QRect percentArea(const QModelIndex &index) const;
    // The place of a percentage width pixels wide on a line: at the right end
    // of the part of the line inside visible, never left of the line's start.
    static QRect percentArea(const QRect &line, const QRect &visible, int width);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TrackListView *m_view;
    QPointer<const QueueDriver> m_driver;
};
