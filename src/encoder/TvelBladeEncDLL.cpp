#include "encoder/TvelBladeEncDLL.h"

#include "encoder/TvelBladeEncDLLThread.h"

#include <new>
#include <stdexcept>

TvelBladeEncDLL::TvelBladeEncDLL(QObject *AOwner, const QString &DLLLocation)
    : QObject(AOwner), m_DLLLocation(DLLLocation)
{}

TvelBladeEncDLL::~TvelBladeEncDLL()
{
    Shutdown();
}

void TvelBladeEncDLL::Execute()
{
    if (m_busy || m_shutDown)
        return;
    m_busy = true;
    try {
        SetupThreadInfo();
    } catch (...) {
        m_busy = false;
        throw;
    }

    if (m_MultiThreaded) {
        m_worker->start();
        return;
    }
    // The whole encode runs here; an EncodeEnd handler's Execute may replace
    // the worker meanwhile, so the local pointer keeps this one.
    TvelBladeEncDLLThread *worker = m_worker;
    worker->Execute();
}

void TvelBladeEncDLL::SetupThreadInfo()
{
    releaseWorker();

    TvelBladeEncDLLThread *worker = nullptr;
    try {
        worker = new TvelBladeEncDLLThread(true, m_DLLLocation);
    } catch (const std::bad_alloc &) {
        worker = nullptr;
    }
    if (!worker)
        throw std::runtime_error("Could Not Create Object");

    worker->setParent(this);
    // Options, bit rate, both names and the handlers as they are now.
    worker->setSettings(m_settings);
    worker->setOnTerminate([this](QObject *Sender) { OnTerminate(Sender); });
    m_worker = worker;
}

void TvelBladeEncDLL::OnTerminate(QObject *Sender)
{
    if (Sender == m_worker)
        m_busy = false;
}

void TvelBladeEncDLL::releaseWorker()
{
    TvelBladeEncDLLThread *worker = m_worker;
    m_worker = nullptr;
    if (!worker)
        return;
    // A worker on its own thread may still be returning from its last event;
    // one run on this thread may still be on the stack (deleteLater waits for
    // the event loop either way). Until then it stays a child, so Shutdown and
    // the destructor reach it.
    // Connected before the check, so a thread that finishes in between is
    // still caught; a second deleteLater is harmless.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    if (!worker->isRunning())
        worker->deleteLater();
}

void TvelBladeEncDLL::Abandon()
{
    m_shutDown = true;
    const auto workers = findChildren<TvelBladeEncDLLThread *>(Qt::FindDirectChildrenOnly);
    for (TvelBladeEncDLLThread *worker : workers)
        worker->Abandon();
}

void TvelBladeEncDLL::Shutdown()
{
    Abandon();
    const auto workers = findChildren<TvelBladeEncDLLThread *>(Qt::FindDirectChildrenOnly);
    for (TvelBladeEncDLLThread *worker : workers)
        worker->join();
}

void TvelBladeEncDLL::TerminateCurrent()
{
    if (m_worker)
        m_worker->Terminate();
}

QString TvelBladeEncDLL::GetDLLVersion() const
{
    if (m_worker && m_worker->GetDLLLoaded())
        return m_worker->GetDLLVersion();
    return QStringLiteral("N/A");
}

QString TvelBladeEncDLL::GetEngineVersion() const
{
    if (m_worker && m_worker->GetDLLLoaded())
        return m_worker->GetEngineVersion();
    return QStringLiteral("N/A");
}

bool TvelBladeEncDLL::GetLoadDLL() const
{
    return m_worker && m_worker->GetDLLLoaded();
}

void TvelBladeEncDLL::SetLoadDLL(bool value)
{
    if (!m_worker)
        return;
    if (value)
        m_worker->LoadBladeDLL(m_DLLLocation);
    else
        m_worker->FreeBladeDLL();
}
