#pragma once

#include <QString>

// The act that follows a decision to delete an input: to the desktop's Trash
// (on Linux the freedesktop.org Trash of its volume), so a wrong proof can
// still be undone, or at once when the user chose so.
struct InputRemoval
{
    enum Outcome
    {
        MovedToTrash,
        Deleted, // at once, as asked
        Kept,    // neither could be done: reason says why
    };
    Outcome outcome = Kept;
    QString reason;

    bool removed() const { return outcome != Kept; }
};

// Moves the file at path to the Trash, or deletes it when permanently is set.
// A volume without a usable Trash keeps the file: deleting it instead would
// take away the undo the user counts on.
InputRemoval removeInput(const QString &path, bool permanently);
