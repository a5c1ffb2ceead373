#pragma once

#include <QListView>

#include <map>
#include <vector>

class TrackList;

// A list view over one track list. Every line is as wide as the widest entry
// (its text plus one average character), so the list scrolls sideways to read
// long paths. Lines have uniform sizes, which keeps the view fast with a
// hundred thousand entries; the width is kept up to date from the rows that
// come and go instead of being measured on every layout.
class TrackListView : public QListView
{
    Q_OBJECT

public:
    explicit TrackListView(QWidget *parent = nullptr);

    void setTrackList(TrackList *list);

    // Whether files dragged from the file manager can be dropped here.
    void setAcceptsFileDrops(bool accepts);

    // The width of every line: the widest entry's text, one average character
    // and the item margins.
    int lineWidth() const;
    // The width of the widest entry's text alone.
    int widestTextWidth() const { return m_widths.empty() ? 0 : m_widths.rbegin()->first; }
    // The width of a text in this view's font, as the lines are sized by.
    int textWidth(const QString &text) const;

signals:
    // Local paths of a drop, in the order the drag carried them.
    void filesDropped(const QStringList &paths);
    // The current entry was moved with the keyboard.
    void currentMovedByKey();
    // The pop-up menu is asked for on the current entry (a right click has
    // just made the entry under the pointer current): the entry it acts on.
    void currentChosenForMenu();

protected:
    void reset() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int textWidth(int row) const;
    void measureAll();
    void forgetCharWidths();
    static QStringList localPaths(const QMimeData *data);

    TrackList *m_list = nullptr;
    bool m_acceptsFileDrops = false;
    // How many entries have each text width; the last key is the widest.
    std::map<int, int> m_widths;
    // Advances of single characters below U+0300 in the view's font; -1 not yet measured.
    mutable std::vector<int> m_charWidths;
};
