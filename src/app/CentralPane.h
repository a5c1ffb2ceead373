#pragma once

#include <QWidget>

class QScrollArea;
class QSplitter;
class QToolBar;

// Everything between the main toolbar and the status bar: a left column (the
// file toolbar, the file lists, the information group below them) and a
// right column (the details area above the settings area, scrolled when the
// window is lower than they are), side by side in the splitter Splitter1.
class CentralPane : public QWidget
{
    Q_OBJECT

public:
    CentralPane(QToolBar *tbFiles, QWidget *fileLists, QWidget *information, QWidget *parent = nullptr);

    // The empty containers of the right column, each with a QVBoxLayout: the
    // details panel goes into the first, the settings pages into the second.
    QWidget *detailsArea() const { return m_detailsArea; }
    QWidget *settingsArea() const { return m_settingsArea; }

    // Gives the window this pane is in the size its contents need, within the
    // available area of its screen (frame included), and places it there; the
    // user may resize it down to its minimum size. Call again after filling
    // the details or settings area.
    void fitWindowSize();

    // The window's size (without its frame) for its natural size and its
    // minimum size on a screen whose available area is available, frame being
    // what the window system adds around it: the natural size where it fits,
    // else as large as fits, never below the minimum. scrollBarWidth: added to
    // the width when the height is cut, for the right column's scroll bar.
    static QSize windowSizeFor(const QSize &natural, const QSize &minimum, const QRect &available,
                               const QMargins &frame, int scrollBarWidth);
    // What the window frame adds before the window system tells: borders and
    // a title bar of the usual sizes for this font.
    static QMargins expectedFrame(const QWidget *window);

    // The mouse wheel over a spin box or a list box of the right column that
    // does not have the focus scrolls the column instead of changing the
    // box's value: scrolling down the settings never changes one by the
    // way. A box with the focus (clicked or tabbed to) takes the wheel.
    // True when the event was taken here.
    bool wheelScrollsColumn(QObject *watched, QEvent *event);

protected:
    // A font or style set after the window was made (by the desktop's
    // theme, say) changes what the controls need: the minimum size follows.
    void changeEvent(QEvent *event) override;

private:
    // The window's minimum size from what its contents need now.
    void fitMinimumSize();

    bool m_minimumSizePending = false;
    QSplitter *m_splitter = nullptr;
    QScrollArea *m_rightScroll = nullptr;
    QWidget *m_detailsArea = nullptr;
    QWidget *m_settingsArea = nullptr;
};
