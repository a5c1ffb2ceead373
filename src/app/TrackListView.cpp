#include "app/TrackListView.h"

#include "tracks/TrackList.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <QUrl>

namespace {

// Gives every line the view's line width, so the uniform item size the view
// takes from its first row is the width of the widest row.
class LineWidthDelegate : public QStyledItemDelegate
{
public:
    explicit LineWidthDelegate(TrackListView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize natural = QStyledItemDelegate::sizeHint(option, index);
        return {m_view->lineWidth(), natural.height()};
    }

private:
    TrackListView *m_view;
};

} // namespace

TrackListView::TrackListView(QWidget *parent) : QListView(parent)
{
    setItemDelegate(new LineWidthDelegate(this));
    setUniformItemSizes(true);
    setViewMode(QListView::ListMode);
    setWrapping(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(false);
    setDropIndicatorShown(false);
    setAcceptsFileDrops(false);
}

void TrackListView::setTrackList(TrackList *list)
{
    m_list = list;
    setModel(list);
    if (list) {
        // The list keeps its selection in its own selection model; the view
        // shows that one, and the one setModel() made is not needed.
        QItemSelectionModel *made = selectionModel();
        setSelectionModel(list->selectionModel());
        if (made && made != list->selectionModel())
            made->deleteLater();
        setSelectionMode(list->selectionMode() == TrackList::Selection::Multiple ? QAbstractItemView::ExtendedSelection
                                                                                 : QAbstractItemView::SingleSelection);
    }
}

void TrackListView::setAcceptsFileDrops(bool accepts)
{
    m_acceptsFileDrops = accepts;
    setAcceptDrops(accepts);
    viewport()->setAcceptDrops(accepts);
}

int TrackListView::lineWidth() const
{
    const QFontMetrics metrics(font());
    const int textMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return widestTextWidth() + metrics.averageCharWidth() + 2 * textMargin;
}

int TrackListView::textWidth(const QString &text) const
{
    // Shaping a whole text costs tens of microseconds, far too much for a
    // hundred thousand entries. Texts of Latin letters, digits and marks need
    // no shaping, so their width is the sum of their characters' advances
    // (kerning only narrows them). Other texts are measured whole.
    constexpr char16_t simpleEnd = 0x0300;
    if (m_charWidths.empty())
        m_charWidths.assign(simpleEnd, -1);
    const QFontMetrics metrics(font());
    int width = 0;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code >= simpleEnd)
            return metrics.horizontalAdvance(text);
        int &advance = m_charWidths[code];
        if (advance < 0)
            advance = metrics.horizontalAdvance(c);
        width += advance;
    }
    return width;
}

int TrackListView::textWidth(int row) const
{
    return textWidth(m_list->text(row));
}

void TrackListView::forgetCharWidths()
{
    m_charWidths.clear();
}

void TrackListView::measureAll()
{
    m_widths.clear();
    if (!m_list)
        return;
    const int rows = m_list->count();
    for (int row = 0; row < rows; ++row)
        ++m_widths[textWidth(row)];
}

void TrackListView::reset()
{
    measureAll();
    QListView::reset();
}

void TrackListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    if (m_list && !parent.isValid()) {
        for (int row = start; row <= end; ++row)
            ++m_widths[textWidth(row)];
    }
    QListView::rowsInserted(parent, start, end);
}

void TrackListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    if (m_list && !parent.isValid()) {
        for (int row = start; row <= end; ++row) {
            auto it = m_widths.find(textWidth(row));
            if (it != m_widths.end() && --it->second == 0)
                m_widths.erase(it);
        }
    }
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void TrackListView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        forgetCharWidths();
        measureAll();
        scheduleDelayedItemsLayout();
    }
    QListView::changeEvent(event);
}

QStringList TrackListView::localPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

void TrackListView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_acceptsFileDrops && !localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TrackListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_acceptsFileDrops && !localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TrackListView::dropEvent(QDropEvent *event)
{
    const QStringList paths = m_acceptsFileDrops ? localPaths(event->mimeData()) : QStringList();
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit filesDropped(paths);
}

void TrackListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    if (currentIndex() != before && currentIndex().isValid())
        emit currentMovedByKey();
}

void TrackListView::contextMenuEvent(QContextMenuEvent *event)
{
    // Told before the menu opens, so what shows the current track follows
    // it; the page control around the lists opens the menu itself.
    const QModelIndex current = currentIndex();
    if (current.isValid() && (event->reason() != QContextMenuEvent::Mouse || current == indexAt(event->pos())))
        emit currentChosenForMenu();
    event->ignore();
}
