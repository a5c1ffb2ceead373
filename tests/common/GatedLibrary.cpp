#include "GatedLibrary.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>

namespace {

template <typename Fn>
Fn symbol(void *handle, const char *name)
{
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

} // namespace

GatedLibrary::GatedLibrary() : m_location(QCoreApplication::applicationDirPath() + QStringLiteral("/fakes/gated"))
{
    // The same path as the worker loads gives the same handle, so the controls
    // reach the state the workers' calls change.
    void *handle =
        dlopen(QFile::encodeName(m_location + QStringLiteral("/BLADEENC.DLL")).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return;
    m_hold = symbol<GateHoldFn>(handle, "gateHold");
    m_waiting = symbol<GateCountFn>(handle, "gateWaiting");
    m_opened = symbol<GateCountFn>(handle, "gateOpened");
    m_openNow = symbol<GateCountFn>(handle, "gateOpenNow");
    m_openMost = symbol<GateCountFn>(handle, "gateOpenMost");
    m_streamConfig = symbol<GateStreamConfigFn>(handle, "gateStreamConfig");
    m_streamSamples = symbol<GateStreamSamplesFn>(handle, "gateStreamSamples");
    if (m_hold && m_waiting && m_opened && m_openNow && m_openMost && m_streamConfig && m_streamSamples)
        m_configure = symbol<GateConfigureFn>(handle, "gateConfigure");
    if (m_configure)
        configure(defaults());
}

GatedLibrary::~GatedLibrary()
{
    if (m_hold)
        m_hold(0);
}

GateScript GatedLibrary::defaults()
{
    GateScript script = {};
    script.samplesPerChunk = 4608;
    script.outputBufferSize = 16384;
    script.bytesPerChunk = 417;
    script.flushBytes = 100;
    return script;
}

void GatedLibrary::configure(const GateScript &script)
{
    m_configure(&script);
}

void GatedLibrary::hold(bool closed)
{
    m_hold(closed ? 1 : 0);
}

quint32 GatedLibrary::waiting() const
{
    return m_waiting();
}

quint32 GatedLibrary::opened() const
{
    return m_opened();
}

quint32 GatedLibrary::openNow() const
{
    return m_openNow();
}

quint32 GatedLibrary::openMost() const
{
    return m_openMost();
}

BeStreamConfig GatedLibrary::streamConfig(quint32 n) const
{
    BeStreamConfig config = {};
    m_streamConfig(n, &config);
    return config;
}

quint64 GatedLibrary::streamSamples(quint32 n) const
{
    return m_streamSamples(n);
}
