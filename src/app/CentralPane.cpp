#include "app/CentralPane.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The columns are never narrower than these, nor than their controls need
// in the font they have: a fixed minimum width would squeeze the controls
// once a larger font needs more.
constexpr int LeftColumnFloor = 300;
constexpr int RightColumnFloor = 340;

// The left column: at least its floor, and as wide as its controls need.
class LeftColumn : public QWidget
{
public:
    using QWidget::QWidget;

    QSize minimumSizeHint() const override { return QWidget::minimumSizeHint().expandedTo(QSize(LeftColumnFloor, 0)); }
};

// The right column's scroll area asks for the whole column, as the column
// would without it (QScrollArea caps its hint at a few dozen lines), and may
// be made as low as a few lines: the column scrolls then.
class ColumnScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        const QWidget *column = widget();
        return column->sizeHint()
            .expandedTo(column->minimumSizeHint())
            .expandedTo(column->minimumSize())
            .expandedTo(QSize(RightColumnFloor, 0));
    }

    QSize minimumSizeHint() const override
    {
        // At its lowest the column scrolls, and its scroll bar stands beside
        // the column rather than over it: the controls at its right edge
        // (the boxes' browse buttons) are not cut.
        const QWidget *column = widget();
        const int width = std::max({column->minimumSizeHint().width(), column->minimumWidth(), RightColumnFloor}) +
                          verticalScrollBar()->sizeHint().width();
        return {width, 4 * fontMetrics().height()};
    }
};

} // namespace

CentralPane::CentralPane(QToolBar *tbFiles, QWidget *fileLists, QWidget *information, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlMain"));

    auto *left = new LeftColumn;
    left->setObjectName(QStringLiteral("pnlFiles"));
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    leftLayout->addWidget(tbFiles);
    leftLayout->addWidget(fileLists, 1);
    leftLayout->addWidget(information);

    auto *right = new QWidget;
    right->setObjectName(QStringLiteral("pnlDetails"));
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(4);
    m_detailsArea = new QWidget;
    m_detailsArea->setObjectName(QStringLiteral("detailsArea"));
    auto *detailsLayout = new QVBoxLayout(m_detailsArea);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    m_settingsArea = new QWidget;
    m_settingsArea->setObjectName(QStringLiteral("settingsArea"));
    auto *settingsLayout = new QVBoxLayout(m_settingsArea);
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_detailsArea);
    rightLayout->addWidget(m_settingsArea, 1);

    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->setChildrenCollapsible(false);
    m_rightScroll = new ColumnScrollArea;
    m_rightScroll->setObjectName(QStringLiteral("scrlDetails"));
    m_rightScroll->setFrameShape(QFrame::NoFrame);
    m_rightScroll->setWidgetResizable(true);
    m_rightScroll->setWidget(right);

    m_splitter->addWidget(left);
    m_splitter->addWidget(m_rightScroll);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);

    auto *centralLayout = new QVBoxLayout(this);
    centralLayout->setContentsMargins(4, 2, 4, 2);
    centralLayout->addWidget(m_splitter);
}

void CentralPane::fitWindowSize()
{
    // Polished first: the style and the fonts decide how wide the captions are;
    // and the layouts of the areas filled since need their sizes worked out.
    QWidget *form = window();
    form->ensurePolished();
    for (QWidget *area : {m_detailsArea, m_settingsArea})
        area->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    form->setMinimumSize(0, 0);
    form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (QLayout *l = form->layout())
        l->activate();

    // Each column gets the width its controls ask for (or its minimum, when
    // larger), so no caption is cut; the window grows by what the splitter's
    // own size hint leaves out.
    const auto columnWidth = [](const QWidget *w) {
        return std::max({w->sizeHint().width(), w->minimumSizeHint().width(), w->minimumWidth()});
    };
    const int left = columnWidth(m_splitter->widget(0));
    // The right column keeps room for its scroll bar from the start: it
    // appears once the column grows lower than its controls (a track with a
    // title and an artist shows two more rows), and would otherwise take its
    // width from the controls, which would then be laid out anew.
    const int scrollBar = m_rightScroll->verticalScrollBar()->sizeHint().width();
    const int right = std::max(columnWidth(m_rightScroll->widget()) + scrollBar, RightColumnFloor);
    QSize natural = form->sizeHint();
    const int missing = left + right + m_splitter->handleWidth() - m_splitter->sizeHint().width();
    if (missing > 0)
        natural.rwidth() += missing;
    const QSize minimum = form->minimumSizeHint();
    form->setMinimumSize(minimum);

    const QScreen *screen = form->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(), natural);
    const QMargins frame = expectedFrame(form);
    // The scroll bar's room is in the natural width already.
    const QSize size = windowSizeFor(natural, minimum, available, frame, 0);
    form->resize(size);
    // Centred in the available area, frame included.
    const QSize outer = size.grownBy(frame);
    form->move(available.x() + std::max(0, (available.width() - outer.width()) / 2),
               available.y() + std::max(0, (available.height() - outer.height()) / 2));
    m_splitter->setSizes({left, size.width() - left});
}

void CentralPane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if ((event->type() != QEvent::FontChange && event->type() != QEvent::StyleChange) || m_minimumSizePending)
        return;
    // Once every control has taken the change and asked for its new size.
    m_minimumSizePending = true;
    QMetaObject::invokeMethod(this, &CentralPane::fitMinimumSize, Qt::QueuedConnection);
}

void CentralPane::fitMinimumSize()
{
    m_minimumSizePending = false;
    QWidget *form = window();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout *l = form->layout())
        l->activate();
    // A window smaller than its new minimum grows to it.
    form->setMinimumSize(form->minimumSizeHint());
}

QSize CentralPane::windowSizeFor(const QSize &natural, const QSize &minimum, const QRect &available,
                                 const QMargins &frame, int scrollBarWidth)
{
    const QSize room = available.size().shrunkBy(frame);
    QSize size = natural;
    if (size.height() > room.height())
        size = QSize(size.width() + scrollBarWidth, room.height());
    size.setWidth(std::min(size.width(), room.width()));
    return size.expandedTo(minimum);
}

QMargins CentralPane::expectedFrame(const QWidget *window)
{
    // A title bar is about twice the caption font's height on the usual
    // desktops, borders a few pixels; the style's own title bar metric is
    // taken when it is larger.
    const int border = 4;
    const int title =
        std::max(2 * window->fontMetrics().height(), window->style()->pixelMetric(QStyle::PM_TitleBarHeight));
    return {border, title + border, border, border};
}

bool CentralPane::wheelScrollsColumn(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // The box itself, or the line inside a spin box or an editable list box
    // (never a list box's open list: that is a window of its own).
    const auto isBox = [](const QWidget *w) {
        return w && (qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w));
    };
    QWidget *box = isBox(widget)
                       ? widget
                       : (!widget->isWindow() && isBox(widget->parentWidget()) ? widget->parentWidget() : nullptr);
    if (!box || box->hasFocus() || !m_rightScroll->widget()->isAncestorOf(box))
        return false;
    // A wheel does not give the box the focus either.
    if (box->focusPolicy() == Qt::WheelFocus)
        box->setFocusPolicy(Qt::StrongFocus);
    QCoreApplication::sendEvent(m_rightScroll->verticalScrollBar(), event);
    return true;
}
