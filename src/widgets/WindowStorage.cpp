/*
 * Connects a top-level widget to its form storage. WidgetPlacement reads and applies the window's
 * show state and its normal rectangle including the frame. WindowStorage hands that placement to
 * the storage to restore on showing and to save on closing or destruction. Any exception from the
 * storage is caught and passed to the error reporter, or shown in a critical message box when none
 * is set, so showing and closing carry on. windowStorageFactory wraps a WindowStorage in a
 * DialogStore for each window it is given.
 */
#include "widgets/WindowStorage.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <exception>

namespace {

// Falls back to the primary screen when the widget is null or not yet on a screen; that can still
// be null, and callers check for it.
QScreen *screenOf(const QWidget *window)
{
    QScreen *screen = window ? window->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

WindowPlacement WidgetPlacement::placement() const
{
    WindowPlacement placement;
    if (!m_window)
        return placement;
    // Minimised wins when both flags are set; otherwise the show state keeps WindowPlacement's
    // default.
    const Qt::WindowStates states = m_window->windowState();
    if (states & Qt::WindowMinimized)
        placement.showState = ShowState::Minimized;
    else if (states & Qt::WindowMaximized)
        placement.showState = ShowState::Maximized;

    const QRect frame = m_window->frameGeometry();
    const QRect client = m_window->geometry();
    // Frame thickness on each side, taken from the current frame and client rectangles, so a
    // client-only normal geometry can be widened by it. E.g. frame (0,0)-(809,629) and client
    // (8,30)-(801,621) give margins 8, 30, 8, 8.
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    QRect normal = client;
    // The stored normal geometry is used only while minimised or maximised and only when Qt holds
    // a valid one; otherwise the current client rectangle is the normal one.
    if ((states & (Qt::WindowMinimized | Qt::WindowMaximized)) && m_window->normalGeometry().isValid())
        normal = m_window->normalGeometry();
    normal = normal.marginsAdded(margins);
    // Right and bottom are stored exclusive (left + width), unlike QRect::right(), which is left +
    // width - 1.
    placement.normalRect = {normal.left(), normal.top(), normal.left() + normal.width(),
                            normal.top() + normal.height()};
    return placement;
}

int WidgetPlacement::pixelsPerInch() const
{
    QScreen *screen = screenOf(m_window);
    // 96 when there is no screen at all; the logical DPI is rounded to the nearest integer.
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

QSize WidgetPlacement::screenSize() const
{
    // Always the primary screen, unlike pixelsPerInch, which prefers the window's own screen; an
    // empty size when there is none.
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

bool WidgetPlacement::isResizable() const
{
    // Equal minimum and maximum sizes mark a fixed-size window; a null window counts as not
    // resizable.
    return m_window && m_window->minimumSize() != m_window->maximumSize();
}

void WidgetPlacement::restoreShowState(ShowState state)
{
    if (!m_window)
        return;
    // Only the minimise and maximise flags are replaced, so other state flags are kept; a normal
    // state clears both.
    Qt::WindowStates states = m_window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == ShowState::Minimized)
        states |= Qt::WindowMinimized;
    else if (state == ShowState::Maximized)
        states |= Qt::WindowMaximized;
    m_window->setWindowState(states);
}

void WidgetPlacement::restorePosition(const WindowPlacement &placement)
{
    if (!m_window)
        return;
    const PlacementRect &r = placement.normalRect;
    // move() places the frame; the size asked for is the frame's too.
    m_window->move(r.left, r.top);
    // A fixed-size window is only moved, never resized from the store.
    if (isResizable()) {
        // The stored size includes the frame but resize() takes the client size, so the frame's
        // extra is subtracted. E.g. stored 810x630 with a 16x38 extra gives 794x592.
        const QSize frameExtra = m_window->frameGeometry().size() - m_window->geometry().size();
        m_window->resize(QSize(r.width(), r.height()) - frameExtra);
    }
    // Set even when only a move happened; windowShown() returns it.
    m_positionRestored = true;
}

WindowStorage::WindowStorage(QWidget *window, FormStorage storage, ErrorReporter reportError)
    : m_placement(window), m_storage(std::move(storage)), m_reportError(std::move(reportError))
{}

bool WindowStorage::windowShown()
{
    // Cleared first so the result reflects only this showing's restore.
    m_placement.resetPositionRestored();
    try {
        m_storage.restore(m_placement);
    } catch (const std::exception &e) {
        report(QString::fromUtf8(e.what()));
    } catch (...) {
        report(QStringLiteral("An unknown error occurred."));
    }
    return m_placement.positionRestored();
}

void WindowStorage::windowClosed()
{
    save(false);
}

void WindowStorage::windowDestroyed()
{
    save(true);
}

void WindowStorage::save(bool destroyedWithoutClosing)
{
    try {
        m_storage.save(m_placement, destroyedWithoutClosing);
    } catch (const std::exception &e) {
        report(QString::fromUtf8(e.what()));
    } catch (...) {
        report(QStringLiteral("An unknown error occurred."));
    }
}

// noexcept: whatever the reporter or message box throws is swallowed, so nothing escapes the catch
// handlers of windowShown() and save().
void WindowStorage::report(const QString &text) noexcept
{
    try {
        if (m_reportError)
            m_reportError(text);
        else
            QMessageBox::critical(nullptr, QGuiApplication::applicationDisplayName(), text);
    } catch (...) {
        // The error box itself failed; the window goes on regardless.
    }
}

namespace {

class BoundWindowStorage : public DialogStore
{
public:
    BoundWindowStorage(QWidget *window, FormStorage storage, WindowStorage::ErrorReporter reportError)
        : m_storage(window, std::move(storage), std::move(reportError))
    {}
    bool windowShown() override { return m_storage.windowShown(); }
    void windowClosed() override { m_storage.windowClosed(); }
    void windowDestroyed() override { m_storage.windowDestroyed(); }

private:
    WindowStorage m_storage;
};

} // namespace

DialogStoreFactory windowStorageFactory(WindowStorage::ErrorReporter reportError)
{
    // Each call builds a new store for that window; the reporter is copied into the lambda and
    // again into every store it makes.
    return [reportError](QWidget *window, FormStorage storage) {
        return std::unique_ptr<DialogStore>(
            std::make_unique<BoundWindowStorage>(window, std::move(storage), reportError));
    };
}
