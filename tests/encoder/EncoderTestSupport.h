#pragma once

#include "FakeLibrary.h"
#include "encoder/TvelBladeEncDLL.h"
#include "encoder/TvelBladeEncDLLThread.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// Where the test program and the real BLADEENC.DLL are.
QString binDir();

// The fake library's defaults with 0xA5 for every MP3 byte, so a test tells
// the encoded bytes from the info frame's 0x5A and from zero.
FakeScript encoderScript();

// The fake's hash over sample values, worked out here for what it should have got.
quint64 sampleHash(const std::vector<qint16> &samples);
std::vector<qint16> littleEndianSamples(const QByteArray &bytes);

// Writes the file and settles it (testaudio::settleFile), as the shared
// fixture writers do.
bool writeBytes(const QString &path, const QByteArray &bytes);
// A short deterministic noise signal, different on each channel.
std::vector<qint16> noise(qint64 frames, int channels, quint32 seed = 1);
QByteArray fileHash(const QString &path);

// Records what the encoder's events report, in order, and on which thread.
struct EventRecorder
{
    QStringList events; // "start", "progress", "notice", "kept", "end", "failed"
    QList<int> percents;
    QString fileNameIn;
    QString fileNameOut;
    qint32 fileSize = -1;
    QString failure;
    QString keptReason;  // why the input stayed although delete-after was on
    QStringList removed; // "to the Trash" or "deleted", for each input that went
    bool allOnMainThread = true;
    bool busyDuringProgress = true;
    bool idleAtEnd = true;

    int count(const QString &event) const { return int(events.count(event)); }
    bool finished() const { return events.contains(QLatin1String("end")) || events.contains(QLatin1String("failed")); }

    void attach(TvelBladeEncDLL &component);
    // For a worker made by a test: the end notice is recorded too.
    void attach(TvelBladeEncDLLThread &worker);

private:
    void note(const QString &event);
};
