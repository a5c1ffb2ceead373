#include "FakeLibrary.h"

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

QString fakeLocation(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/fakes/") + name;
}

FakeLibrary::FakeLibrary(const QString &name) : m_location(fakeLocation(name))
{
    void *handle =
        dlopen(QFile::encodeName(m_location + QStringLiteral("/BLADEENC.DLL")).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return;
    m_calls = symbol<FakeCallsFn>(handle, "fakeCalls");
    m_lastConfig = symbol<FakeLastConfigFn>(handle, "fakeLastConfig");
    m_sampleCount = symbol<FakeSampleCountFn>(handle, "fakeSampleCount");
    m_sampleHash = symbol<FakeSampleHashFn>(handle, "fakeSampleHash");
    m_hold = symbol<FakeHoldFn>(handle, "fakeHold");
    m_waiting = symbol<FakeCountFn>(handle, "fakeWaiting");
    m_opened = symbol<FakeCountFn>(handle, "fakeOpened");
    m_openNow = symbol<FakeCountFn>(handle, "fakeOpenNow");
    m_openMost = symbol<FakeCountFn>(handle, "fakeOpenMost");
    m_streamConfig = symbol<FakeStreamConfigFn>(handle, "fakeStreamConfig");
    m_streamSamples = symbol<FakeStreamSamplesFn>(handle, "fakeStreamSamples");
    if (m_calls && m_lastConfig && m_sampleCount && m_sampleHash && m_hold && m_waiting && m_opened && m_openNow &&
        m_openMost && m_streamConfig && m_streamSamples)
        m_configure = symbol<FakeConfigureFn>(handle, "fakeConfigure");
    if (m_configure)
        configure(defaults());
}

FakeLibrary::~FakeLibrary()
{
    if (m_hold)
        m_hold(0);
}

FakeScript FakeLibrary::defaults()
{
    FakeScript script = {};
    script.samplesPerChunk = 4608;
    script.outputBufferSize = 16384;
    script.bytesPerChunk = 417;
    script.flushBytes = 100;
    // What the program tags and later recognises must read as an MP3.
    script.mpegFrames = 1;
    return script;
}

void FakeLibrary::configure(const FakeScript &script)
{
    m_configure(&script);
}

QString FakeLibrary::calls() const
{
    return QString::fromLatin1(m_calls());
}

BeStreamConfig FakeLibrary::lastConfig() const
{
    BeStreamConfig config = {};
    m_lastConfig(&config);
    return config;
}

quint64 FakeLibrary::sampleCount() const
{
    return m_sampleCount();
}

quint64 FakeLibrary::sampleHash() const
{
    return m_sampleHash();
}

void FakeLibrary::hold(bool closed)
{
    m_hold(closed ? 1 : 0);
}

quint32 FakeLibrary::waiting() const
{
    return m_waiting();
}

quint32 FakeLibrary::opened() const
{
    return m_opened();
}

quint32 FakeLibrary::openNow() const
{
    return m_openNow();
}

quint32 FakeLibrary::openMost() const
{
    return m_openMost();
}

BeStreamConfig FakeLibrary::streamConfig(quint32 n) const
{
    BeStreamConfig config = {};
    m_streamConfig(n, &config);
    return config;
}

quint64 FakeLibrary::streamSamples(quint32 n) const
{
    return m_streamSamples(n);
}
