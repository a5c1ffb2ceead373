#pragma once

#include "settings/FormStorage.h"

#include <vector>

class QWidget;

// The main window's stored properties bound to its controls, found by name
// below window: check boxes by their check mark, the bit-rate box by its
// text (a stored text selects the matching item; one that matches none
// leaves no item selected), radio groups by their item index and spin boxes by
// their value (each clamping what it is given). A name with no control is
// left out.
std::vector<StoredProperty> bindMainStoredProps(QWidget *window);
