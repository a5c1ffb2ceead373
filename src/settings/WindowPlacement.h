#pragma once

#include "settings/SettingsFile.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

// A window's placement record as the stores keep it: the placement values of
// a section, written in this order: "FormVersion", "Flags", "ShowCmd",
// "PixelsPerInch", "MinMaxPos(WxH)", "MinMaxPos", "NormPos(WxH)", "NormPos",
// "Visible". The screen-size suffix "(WxH)" lets each screen size keep its own
// positions; on reading, the current screen's suffix is tried first.

enum class ShowState
{
    Normal,
    Minimized,
    Maximized
};

// A rectangle as the window system gives it: right and bottom lie just
// outside (right = left + width).
struct PlacementRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const PlacementRect &other) const
    {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
};

struct WindowPlacement
{
    int flags = 0;
    ShowState showState = ShowState::Normal;
    // This platform has no separate minimised and maximised positions.
    QPoint minPosition{-1, -1};
    QPoint maxPosition{-1, -1};
    // The window's normal (not minimised, not maximised) rectangle, frame included.
    PlacementRect normalRect;
};

// What a store needs of its window; the window side implements it.
class PlacedWindow
{
public:
    virtual ~PlacedWindow() = default;

    virtual WindowPlacement placement() const = 0;
    // The screen's logical pixels per inch, and the screen size in pixels.
    virtual int pixelsPerInch() const = 0;
    virtual QSize screenSize() const = 0;
    // False for a window whose border cannot be dragged to resize it.
    virtual bool isResizable() const = 0;

    virtual void restoreShowState(ShowState state) = 0;
    // Applies a stored position. A window that would centre itself keeps the
    // position it is given instead.
    virtual void restorePosition(const WindowPlacement &placement) = 0;
};

namespace PlacementNames {
inline const QString FormVersion = QStringLiteral("FormVersion");
inline const QString Flags = QStringLiteral("Flags");
inline const QString ShowCmd = QStringLiteral("ShowCmd");
inline const QString PixelsPerInch = QStringLiteral("PixelsPerInch");
inline const QString MinMaxPos = QStringLiteral("MinMaxPos");
inline const QString NormPos = QStringLiteral("NormPos");
inline const QString Visible = QStringLiteral("Visible");
} // namespace PlacementNames

// "(1280x1024)"
QString screenSizeSuffix(QSize screen);

// The show command of the window system's placement record: 1 normal,
// 2 minimised, 3 maximised; and back (5 and 9 normal, 6 and 7 minimised,
// anything unknown normal).
int showCmdOf(ShowState state);
ShowState showStateOfCmd(int showCmd);

// Integers as the stores read them: a text that is not a decimal number gives
// the default.
int storedInteger(const QString &text, int defaultValue);

// The placement values of a window, in the order they are written, from
// "Flags" to "Visible" ("FormVersion" is the store's own).
QList<std::pair<QString, QString>> placementValues(const WindowPlacement &placement, int pixelsPerInch, QSize screen,
                                                   bool visible);

// The state stored in "ShowCmd" (0 when missing, so normal).
ShowState storedShowState(const SettingsValues &values);

// The stored position to apply to a window whose placement is now current,
// or nothing when none should be: no "MinMaxPos" or "NormPos" for the screen,
// a different "PixelsPerInch", or a rectangle whose left is not below its right.
// Numbers missing from "NormPos" keep the current rectangle's; a window that
// cannot be resized keeps its size.
std::optional<WindowPlacement> storedPosition(const SettingsValues &values, const WindowPlacement &current,
                                              int pixelsPerInch, QSize screen, bool resizable);
