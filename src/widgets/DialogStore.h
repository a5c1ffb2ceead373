#pragma once

#include "settings/FormStorage.h"

#include <functional>
#include <memory>

class QWidget;

// What a dialog needs of the store that keeps its placement and options: it
// restores the store when shown, before its own show handler, and saves it
// when it closes or is destroyed without having closed.
class DialogStore
{
public:
    virtual ~DialogStore() = default;
    // Restores the store; true when a stored position was applied.
    virtual bool windowShown() = 0;
    // Saves, as for a window that closed.
    virtual void windowClosed() = 0;
    // Saves, as for a window destroyed without having closed, unless saved
    // since it was last shown.
    virtual void windowDestroyed() = 0;
};

// Binds a form storage to a dialog's window. The window that opens the dialog
// supplies it, with its own way of reporting a store that cannot be written.
using DialogStoreFactory = std::function<std::unique_ptr<DialogStore>(QWidget *window, FormStorage storage)>;
