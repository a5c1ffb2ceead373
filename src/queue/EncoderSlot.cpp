#include "queue/EncoderSlot.h"

#include "encoder/LoudnessMeter.h"
#include "encoder/TvelBladeEncDLL.h"
#include "encoder/TvelBladeEncDLLThread.h"
#include "tags/TagCopy.h"

#include <QFileInfo>

EncoderSlot::EncoderSlot(const Events &events, QObject *parent)
    : QObject(parent), m_bladeDLL(new TvelBladeEncDLL(this, QString()))
{
    // As the window makes bladeDLL: on its own thread, bit rate 0, no options.
    m_bladeDLL->setObjectName(QStringLiteral("bladeDLL"));
    m_bladeDLL->SetMultiThreaded(true);
    m_bladeDLL->setBitRate(0);
    m_bladeDLL->setBladeOptions(BladeOptionSet());
    m_bladeDLL->setEncodeStart(events.start);
    m_bladeDLL->setEncodeProgress(events.progress);
    m_bladeDLL->setEncodeEnd(events.end);
    m_bladeDLL->setEncodeFailed(events.failed);
    m_bladeDLL->setInputKept(events.inputKept);
    m_bladeDLL->setInputRemoved(events.inputRemoved);
    // The input's titles and artists, its ReplayGain (when measured) and the
    // record of what the MP3 was made from go into the finished MP3 before it
    // takes its name. When they cannot, the worker fails the track before the
    // MP3 replaces anything. The handler runs on the worker, which shutdown()
    // joins before this object goes.
    m_bladeDLL->setMp3Ready([this](QObject *sender, const QString &in, const QString &mp3Path) {
        m_albumTrack = AlbumTrack();
        ReplayGainTags gain;
        Mp3InputRecord record;
        record.input = m_recordName.isEmpty() ? QFileInfo(in).fileName() : m_recordName;
        record.folder = m_recordFolder;
        QString readFrom;
        EncodeLoudness loudness;
        if (const auto *worker = qobject_cast<TvelBladeEncDLLThread *>(sender)) {
            loudness = worker->loudness();
            gain.present = loudness.measured;
            gain.trackGainDb = loudness.trackGainDb;
            gain.trackPeak = loudness.trackPeak;
            const TvelBladeEncDLLThread::EncodedInput input = worker->encodedInput();
            record.size = input.state.size;
            record.modifiedNs = input.state.modifiedNs;
            record.deleteAfter = input.deleteAfter;
            record.partial = input.partial || !input.state.known;
            readFrom = input.readFrom;
        }
        QString album;
        const QString failure =
            copyInputTagsToMp3(in, mp3Path, m_coverFromFolder.load(), gain, &record, readFrom, &album);
        // An MP3 of part of its input is no track of its album.
        if (failure.isEmpty() && loudness.meter && !record.partial)
            m_albumTrack = AlbumTrack{album, loudness.meter, fileStateOfPath(mp3Path)};
        return failure;
    });
}

EncoderSlot::~EncoderSlot()
{
    // The component is a child and would go after this body; its events call
    // into the driver, which is being destroyed.
    shutdown();
}

void EncoderSlot::start(const QString &in, const QString &out, quint16 bitRate, BladeOptionSet options,
                        const EncodeQuality &quality, bool replaceExisting, const QString &libraryLocation,
                        const QString &recordName, const QString &recordFolder)
{
    m_recordName = recordName;
    m_recordFolder = recordFolder;
    m_albumTrack = AlbumTrack();
    m_bladeDLL->setQuality(quality);
    m_bladeDLL->setDLLLocation(libraryLocation);
    m_bladeDLL->setBladeOptions(options);
    m_bladeDLL->setReplaceExisting(replaceExisting);
    m_bladeDLL->setFileIn(in);
    m_bladeDLL->setFileOut(out);
    m_bladeDLL->setBitRate(bitRate);
    m_bladeDLL->Execute();
}

void EncoderSlot::setCoverFromFolder(bool on)
{
    m_coverFromFolder.store(on);
}

void EncoderSlot::setDeletePermanently(bool on)
{
    m_bladeDLL->setDeletePermanently(on);
}

void EncoderSlot::cancel()
{
    m_bladeDLL->TerminateCurrent();
}

void EncoderSlot::abandon()
{
    m_bladeDLL->Abandon();
}

void EncoderSlot::shutdown()
{
    m_bladeDLL->Shutdown();
}

QString EncoderSlot::libraryVersion(const QString &libraryLocation)
{
    m_bladeDLL->setDLLLocation(libraryLocation);
    // Without a current worker this loads nothing; with one that has the
    // library already, loading again would be refused.
    if (!m_bladeDLL->GetLoadDLL())
        m_bladeDLL->SetLoadDLL(true);
    return m_bladeDLL->GetDLLVersion();
}
