#pragma once

#include "FakeBladeEnc.h"
#include "encoder/TvelBladeEncDLL.h"
#include "encoder/TvelBladeEncDLLThread.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// Where the test program, the real BLADEENC.DLL and the fakes are.
QString binDir();
QString fakeLocation(const QString &name);

// One of the fake libraries, opened on the same path the worker loads it from
// (dlopen gives the same handle), with its control functions.
class FakeLibrary
{
public:
    explicit FakeLibrary(const QString &name = QStringLiteral("scripted"));
    bool isValid() const { return m_configure != nullptr; }
    QString location() const { return m_location; }

    static FakeScript defaults();
    void configure(const FakeScript &script);
    QString calls() const;
    BeStreamConfig lastConfig() const;
    quint64 sampleCount() const;
    quint64 sampleHash() const;

private:
    QString m_location;
    FakeConfigureFn m_configure = nullptr;
    FakeCallsFn m_calls = nullptr;
    FakeLastConfigFn m_lastConfig = nullptr;
    FakeSampleCountFn m_sampleCount = nullptr;
    FakeSampleHashFn m_sampleHash = nullptr;
};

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
    QString keptReason; // why the input stayed although delete-after was on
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
