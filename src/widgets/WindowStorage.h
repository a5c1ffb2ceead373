#pragma once

#include "settings/FormStorage.h"
#include "settings/WindowPlacement.h"
#include "widgets/DialogStore.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// A top-level widget as the stores see it. The normal rectangle includes the
// window frame; a minimised or maximised window gives its normal geometry.
class WidgetPlacement : public PlacedWindow
{
public:
    explicit WidgetPlacement(QWidget *window) : m_window(window) {}

    WindowPlacement placement() const override;
    int pixelsPerInch() const override;
    QSize screenSize() const override;
    bool isResizable() const override;
    void restoreShowState(ShowState state) override;
    void restorePosition(const WindowPlacement &placement) override;

    // A stored position was applied since the last reset: the window keeps it
    // instead of centring itself.
    bool positionRestored() const { return m_positionRestored; }
    void resetPositionRestored() { m_positionRestored = false; }

private:
    QPointer<QWidget> m_window;
    bool m_positionRestored = false;
};

// A form storage bound to its window. The window calls windowShown() from its
// (non-spontaneous) show event, before its own show handler, and
// windowClosed() or windowDestroyed() when it closes or is destroyed. A store
// that cannot be written is reported with the error's text through
// reportError (an error box when it is empty); the window goes on showing or
// closing.
class WindowStorage
{
public:
    using ErrorReporter = std::function<void(const QString &text)>;

    WindowStorage(QWidget *window, FormStorage storage, ErrorReporter reportError = {});

    FormStorage &storage() { return m_storage; }
    const FormStorage &storage() const { return m_storage; }
    WidgetPlacement &placement() { return m_placement; }

    // Restores the store; true when a stored position was applied.
    bool windowShown();
    // Saves with "Visible" = "0".
    void windowClosed();
    // Saves with "Visible" = "1" unless saved since the last showing.
    void windowDestroyed();

private:
    void save(bool destroyedWithoutClosing);
    void report(const QString &text) noexcept;

    WidgetPlacement m_placement;
    FormStorage m_storage;
    ErrorReporter m_reportError;
};

// Binds each dialog's form storage to its window through a WindowStorage,
// reporting a store that cannot be written through reportError.
DialogStoreFactory windowStorageFactory(WindowStorage::ErrorReporter reportError);
