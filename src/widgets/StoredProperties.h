#pragma once

#include "settings/FormStorage.h"

#include <QList>
#include <vector>

class QWidget;

// A window's stored properties bound to its controls, each found by name
// below window:
// - "Checked": a check box's (any button's) check mark;
// - "Text": a drop-down box's text (a stored text selects the matching item,
//   one that matches none leaves no item selected), or a control's "text";
// - anything else: the Qt property of that name, or with its first letter in
//   lower case ("ItemIndex" of a RadioGroup, "Value" of a spin box), the
//   control clamping what it is given.
// Setting a value runs what the control runs when it changes. An entry whose
// control or property is missing is left out.
std::vector<StoredProperty> bindStoredProps(QWidget *window, const QList<StoredEntry> &entries);
