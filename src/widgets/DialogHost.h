#pragma once

class QDialog;

// Shows the window's modal dialogs. The window builds and reads each dialog
// itself; the host only runs it and gives its result (QDialog::Accepted or
// Rejected), so tests can answer a dialog without a nested event loop.
class DialogHost
{
public:
    virtual ~DialogHost() = default;
    virtual int exec(QDialog *dialog);
};
