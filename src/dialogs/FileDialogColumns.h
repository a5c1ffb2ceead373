#pragma once

class QFileDialog;

// Sizes Qt's own file dialog so that its detail columns (name, size, type,
// date modified) and the places on its left are shown whole: each column at
// least as wide as the texts it holds in this locale and font (never
// narrower than it already is), and the dialog wide enough for all of them
// side by side. A platform's native dialog sizes itself; nothing changes then.
void fitFileDialogColumns(QFileDialog *dialog);
