#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

class QObject;

// The encoder's events are callbacks bound to an object; the raising worker is
// passed as Sender. Unset (empty) handlers are skipped.
using TEncodeStartEvent = std::function<void(QObject *Sender, const QString &FileNameIn, const QString &FileNameOut)>;
using TEncodeProgressEvent = std::function<void(QObject *Sender, const QString &FileNameIn, int PercentDone)>;
using TEncodeEndEvent = std::function<void(QObject *Sender, const QString &FileNameIn, qint32 FileSize)>;
// The worker's end notice, given exactly once per encode however it ends.
using TNotifyEvent = std::function<void(QObject *Sender)>;
// A failed encode on the worker's own thread; handed to the window's thread
// after the end notice so the message can be shown there.
using TEncodeFailedEvent = std::function<void(QObject *Sender, const QString &FileNameIn, const QString &Message)>;
