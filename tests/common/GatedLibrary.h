// The gated fake encoder library, as a test sees it: where it lies (for the
// driver's library location) and its controls.
#ifndef MARLISK_GATEDLIBRARY_H
#define MARLISK_GATEDLIBRARY_H

#include "fakes/GatedBladeEnc.h"

#include <QString>
#include <QtGlobal>

class GatedLibrary
{
public:
    // Opens the fake beside the test program (<bin>/fakes/gated) and configures
    // it with the defaults: 4608 samples per chunk, 417 bytes per chunk, a
    // 100-byte flush, gate open.
    GatedLibrary();
    // Opens the gate, so no worker stays held once the test is over.
    ~GatedLibrary();
    GatedLibrary(const GatedLibrary &) = delete;
    GatedLibrary &operator=(const GatedLibrary &) = delete;

    bool isValid() const { return m_configure != nullptr; }
    // The folder to give as the library location.
    QString location() const { return m_location; }

    static GateScript defaults();
    void configure(const GateScript &script);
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
    GateConfigureFn m_configure = nullptr;
    GateHoldFn m_hold = nullptr;
    GateCountFn m_waiting = nullptr;
    GateCountFn m_opened = nullptr;
    GateCountFn m_openNow = nullptr;
    GateCountFn m_openMost = nullptr;
    GateStreamConfigFn m_streamConfig = nullptr;
    GateStreamSamplesFn m_streamSamples = nullptr;
};

#endif
