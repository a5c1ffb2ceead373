#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

class TrackListView;

// The Done list's lines: each with an icon of what became of its track
// (encoded, kept, skipped, failed, cancelled; the tooltip says why), so a
// failed or cancelled track does not look like a finished one. Every line
// keeps room for the icon beside the view's line width.
class DoneOutcomeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit DoneOutcomeDelegate(TrackListView *view);

    // The icon of a line's outcome; a null icon for a track not run.
    QIcon iconOf(const QModelIndex &index) const;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    int iconRoom() const;

    TrackListView *m_view;
};
