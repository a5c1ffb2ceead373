// The fake encoder library, as a test sees it: where it lies (for the worker's
// or the driver's library location) and its controls.
#ifndef MARLISK_FAKELIBRARY_H
#define MARLISK_FAKELIBRARY_H

#include "fakes/FakeBladeEnc.h"

#include <QString>
#include <QtGlobal>

// Where a build of the fake lies: <bin>/fakes/NAME, with NAME "fake" (the
// whole interface), "noversion" (no beVersion) or "infoframe" (with
// beInfoFrame).
QString fakeLocation(const QString &name);

class FakeLibrary
{
public:
    // Opens the fake on the path the workers load it from (dlopen then gives
    // the same handle, so the controls reach the state their calls change) and
    // configures it with defaults().
    explicit FakeLibrary(const QString &name = QStringLiteral("fake"));
    // Opens the gate, so no worker stays held once the test is over.
    ~FakeLibrary();
    FakeLibrary(const FakeLibrary &) = delete;
    FakeLibrary &operator=(const FakeLibrary &) = delete;

    bool isValid() const { return m_configure != nullptr; }
    // The folder to give as the library location.
    QString location() const { return m_location; }

    // Every call succeeds; 4608 samples per chunk, a 16384-byte buffer, 417
    // bytes per chunk and a 100-byte flush, all zero bytes (content of no
    // known type, which the input intake takes as raw samples, so a track may
    // read what another one wrote); gate open.
    static FakeScript defaults();
    void configure(const FakeScript &script);

    // The calls so far ("init,encode,...,close"), the last configuration
    // record, and the sample values over all streams.
    QString calls() const;
    BeStreamConfig lastConfig() const;
    quint64 sampleCount() const;
    quint64 sampleHash() const;

    // The gate: closed, every encode waits inside its next chunk.
    void hold(bool closed);
    // Encodes waiting at the closed gate now.
    quint32 waiting() const;
    // Streams opened since configure; open now; most open at one time.
    quint32 opened() const;
    quint32 openNow() const;
    quint32 openMost() const;
    // The n-th stream opened (from 1): its configuration and sample values.
    BeStreamConfig streamConfig(quint32 n) const;
    quint64 streamSamples(quint32 n) const;

private:
    QString m_location;
    FakeConfigureFn m_configure = nullptr;
    FakeCallsFn m_calls = nullptr;
    FakeLastConfigFn m_lastConfig = nullptr;
    FakeSampleCountFn m_sampleCount = nullptr;
    FakeSampleHashFn m_sampleHash = nullptr;
    FakeHoldFn m_hold = nullptr;
    FakeCountFn m_waiting = nullptr;
    FakeCountFn m_opened = nullptr;
    FakeCountFn m_openNow = nullptr;
    FakeCountFn m_openMost = nullptr;
    FakeStreamConfigFn m_streamConfig = nullptr;
    FakeStreamSamplesFn m_streamSamples = nullptr;
};

#endif
