#include "app/QueueDriver.h"

#include "app/LocalTimeText.h"
#include "app/MarliskApplication.h"
#include "app/Prompt.h"
#include "app/SettingsPages.h"
#include "encoder/TvelBladeEncDLL.h"
#include "encoder/TvelBladeEncDLLThread.h"
#include "tracks/TrackLists.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>

QueueDriver::QueueDriver(TrackLists *lists, SettingsPages *settings, Prompt *prompt, StatusTextHook setStatusText,
                         GaugeHook setGauge, QObject *parent)
    : QObject(parent), m_lists(lists), m_settings(settings), m_prompt(prompt),
      m_setStatusText(std::move(setStatusText)), m_setGauge(std::move(setGauge)),
      m_bladeDLL(new TvelBladeEncDLL(this, QString()))
{
    setObjectName(QStringLiteral("QueueDriver"));
    m_bladeDLL->setObjectName(QStringLiteral("bladeDLL"));
    m_bladeDLL->SetMultiThreaded(true);
    m_bladeDLL->setBitRate(0);
    m_bladeDLL->setBladeOptions(TBladeOptions());
    m_bladeDLL->setEncodeStart([this](QObject *Sender, const QString &FileNameIn, const QString &FileNameOut) {
        bladeDLLEncodeStart(Sender, FileNameIn, FileNameOut);
    });
    m_bladeDLL->setEncodeProgress([this](QObject *Sender, const QString &FileNameIn, int PercentDone) {
        bladeDLLEncodeProgress(Sender, FileNameIn, PercentDone);
    });
    m_bladeDLL->setEncodeEnd([this](QObject *Sender, const QString &FileNameIn, qint32 FileSize) {
        bladeDLLEncodeEnd(Sender, FileNameIn, FileSize);
    });
    m_bladeDLL->setEncodeFailed([this](QObject *Sender, const QString &FileNameIn, const QString &Message) {
        bladeDLLEncodeFailed(Sender, FileNameIn, Message);
    });

    // A restore of the settings that changes "Use DLL" runs its handler like a click.
    if (m_settings)
        connect(m_settings->chbxUseDLL(), &QCheckBox::toggled, this, &QueueDriver::chbxUseDLLClick);
}

QueueDriver::~QueueDriver()
{
    // bladeDLL is a child and goes after this body; its events call back into
    // this object, so they are stopped here first.
    Shutdown();
}

void QueueDriver::Shutdown()
{
    m_shutDown = true;
    m_bladeDLL->Shutdown();
}

bool QueueDriver::acting() const
{
    return !m_shutDown && m_lists;
}

void QueueDriver::tbbtnStartEncodeClick()
{
    if (!acting())
        return;
    m_cancelRequest = false;
    try {
        AddHoldingToQueue();
        if (acting() && m_lists->FirstQueuedTrack())
            EncodeNextTrack();
    } catch (...) {
        // Start Encoding shows nothing: with the library missing the tracks
        // stay queued, and the next press tries again.
    }
}

void QueueDriver::AddHoldingToQueue()
{
    if (!acting() || m_lists->Holding()->isEmpty())
        return;
    if (!m_prompt->askYesNo(QStringLiteral("Would You Like To Add All Of The Files In The Holding Queue?"),
                            QStringLiteral("Confirm")))
        return;
    // The question may have run the event loop, and the window may be closing.
    if (!acting())
        return;
    // All of Holding in one pass, in its order: taking entry 0 again and
    // again would shift the whole list once per track.
    TrackList *holding = m_lists->Holding();
    holding->selectAll();
    m_lists->Queue()->addAll(holding->takeSelected());
}

void QueueDriver::EncodeNextTrack()
{
    if (!acting())
        return;
    const TfileInfo *track = m_lists->FirstQueuedTrack();
    if (!track)
        return;
    m_bladeDLL->setBladeOptions(m_settings ? m_settings->BladeOptions() : TBladeOptions());
    m_bladeDLL->setFileIn(track->InputPathName + track->InputFileName);
    m_bladeDLL->setFileOut(track->OutputPathName + track->OutputFileName);
    m_bladeDLL->setBitRate(quint16(quint32(track->EncodeBitRate) & 0xffffu));
    m_bladeDLL->Execute();
}

void QueueDriver::tbbtnCancelEncodeClick()
{
    m_bladeDLL->TerminateCurrent();
    m_cancelRequest = true;
}

void QueueDriver::chbxUseDLLClick()
{
    if (!m_settings || !m_settings->chbxUseDLL()->isChecked())
        return;
    try {
        TvelBladeEncDLLThread *worker = m_bladeDLL->currentWorker();
        if (worker && !worker->GetDLLLoaded())
            worker->LoadBladeDLL(m_bladeDLL->getDLLLocation());
        m_settings->stxtDLLVersion()->setText(m_bladeDLL->GetDLLVersion());
    } catch (...) {
        // The version box keeps what it showed.
    }
}

void QueueDriver::bladeDLLEncodeStart(QObject *, const QString &FileNameIn, const QString &)
{
    if (!acting())
        return;
    // Found only while the input path equals the path the track was added under.
    TfileInfo *track = m_lists->QueuedTrackAt(m_lists->FindQueuedTrack(FileNameIn));
    if (!track)
        return;
    track->Encoding = true;
    track->EncodeStarted = true;
    track->StartTime = localDateTimeText(QDateTime::currentDateTime());
}

void QueueDriver::bladeDLLEncodeProgress(QObject *, const QString &FileNameIn, int PercentDone)
{
    if (!acting())
        return;
    if (m_setStatusText)
        m_setStatusText(QStringLiteral("Encoding: ") + FileNameIn);
    if (m_setGauge)
        m_setGauge(PercentDone);
}

void QueueDriver::bladeDLLEncodeEnd(QObject *, const QString &FileNameIn, qint32)
{
    if (!acting())
        return;
    if (m_setGauge)
        m_setGauge(0);
    const int index = m_lists->FindQueuedTrack(FileNameIn);
    if (index < 0)
        return; // the run ends with a track that is not in the Queue any more
    TrackPtr track = m_lists->DeleteFromQueue(index);
    track->Encoding = false;
    track->EncodeStarted = true;
    track->EndTime = localDateTimeText(QDateTime::currentDateTime());
    m_lists->AddToDone(std::move(track));

    if (m_cancelRequest)
        return;
    // The queue driver starts the next track here. When that fails (the
    // library went away during the run) the user is told like for a failed
    // encode, and the run stops with the track still queued.
    try {
        EncodeNextTrack();
    } catch (...) {
        MarliskApplication::showCurrentException(m_prompt);
    }
}

void QueueDriver::bladeDLLEncodeFailed(QObject *, const QString &FileNameIn, const QString &Message)
{
    if (!acting())
        return;
    // The failed track stays first in the Queue; clearing Encoding lets the
    // user dequeue it. EncodeStarted and StartTime keep telling it was tried.
    if (TfileInfo *track = m_lists->QueuedTrackAt(m_lists->FindQueuedTrack(FileNameIn)))
        track->Encoding = false;
    if (m_prompt)
        m_prompt->showError(Message);
}
