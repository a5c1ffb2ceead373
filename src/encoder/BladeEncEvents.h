#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

class QObject;

// The encoder's events are callbacks bound to an object; the raising worker is
// passed as Sender. Unset (empty) handlers are skipped.
using EncodeStartHandler = std::function<void(QObject *Sender, const QString &FileNameIn, const QString &FileNameOut)>;
using EncodeProgressHandler = std::function<void(QObject *Sender, const QString &FileNameIn, int PercentDone)>;
// FileSize is the MP3's size, or -1 for an encode cancelled part way (no MP3 was written).
using EncodeEndHandler = std::function<void(QObject *Sender, const QString &FileNameIn, qint32 FileSize)>;
// The worker's end notice, given exactly once per encode however it ends.
using NotifyHandler = std::function<void(QObject *Sender)>;
// A failed encode on the worker's own thread; handed to the window's thread
// after the end notice so the message can be shown there.
using EncodeFailedHandler = std::function<void(QObject *Sender, const QString &FileNameIn, const QString &Message)>;
// Raised like the other events, before EncodeEnd, when the MP3 is in place
// but its input was not deleted although delete-after was asked for: Reason
// says why, in words for the user (the input's audio may not all be in the
// MP3, the file changed during its encode, its tags are not in the MP3...).
// Unset, the reason is logged.
using InputKeptHandler = std::function<void(QObject *Sender, const QString &FileNameIn, const QString &Reason)>;
// Raised like InputKept, in its place, when the input did go: MovedToTrash
// says whether to the Trash or, as asked (DeletePermanently), for good.
using InputRemovedHandler = std::function<void(QObject *Sender, const QString &FileNameIn, bool MovedToTrash)>;
// Raised on the worker's own thread (not handed over) once the MP3 is complete
// (audio flushed, info frame written, file closed) and before it is moved to
// its name; Mp3Path is where it is until then. The one place for work on the
// finished MP3, such as tagging. Returns an empty text when that work was done
// (or there was none), otherwise what went wrong: the MP3 is still moved to
// its name, but its input is not deleted, since what the MP3 lacks is then
// found only in the input. A throw fails the encode like any step: the new MP3
// is discarded, an older file of its name and the input are kept. Not raised
// for an MP3 written directly to a device.
using Mp3ReadyHandler = std::function<QString(QObject *Sender, const QString &FileNameIn, const QString &Mp3Path)>;
