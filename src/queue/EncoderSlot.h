#pragma once

#include "encoder/BladeEncEvents.h"
#include "encoder/FileState.h"
#include "options/BladeOptionSet.h"
#include "options/EncodeQuality.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class LoudnessMeter;
class TvelBladeEncDLL;

// One place where a track can be encoded: an encoder component (the window's
// bladeDLL for the first place) with its events bound to the queue driver.
// This is the driver's only contact with the encoder, kept to the calls the
// driver needs, so the encoder's own shape can change behind it.
class EncoderSlot : public QObject
{
    Q_OBJECT

public:
    struct Events
    {
        EncodeStartHandler start;
        EncodeProgressHandler progress;
        EncodeEndHandler end;
        EncodeFailedHandler failed;
        // The MP3 was made but, with delete-after on, its input was kept.
        InputKeptHandler inputKept;
        // With delete-after on, the input went: to the Trash or for good.
        InputRemovedHandler inputRemoved;
    };

    explicit EncoderSlot(const Events &events, QObject *parent = nullptr);
    ~EncoderSlot() override;

    // Starts one encode on the component's worker thread. Throws
    // std::runtime_error when no worker can be made (the library cannot be
    // loaded); nothing has started then.
    // recordName and recordFolder are how the MP3's record names its input
    // and the folder it was found below (see Mp3InputRecord).
    void start(const QString &in, const QString &out, quint16 bitRate, BladeOptionSet options,
               const EncodeQuality &quality, bool replaceExisting, const QString &libraryLocation,
               const QString &recordName, const QString &recordFolder = QString());
    // Whether an input without an embedded picture takes its folder's cover
    // image into its MP3 (see TagCopy.h); read by the worker when it tags.
    void setCoverFromFolder(bool on);
    // Whether the next encode's input, should it be deleted, is deleted at
    // once rather than moved to the Trash.
    void setDeletePermanently(bool on);
    // The running encode stops after its current chunk and raises its end.
    void cancel();
    // The running encode stops after its current chunk for good: no further
    // event, no partial MP3. Does not wait; shutdown() does.
    void abandon();
    // Stops a running encode after its current chunk without running any
    // further event, and waits for the worker. After it, start does nothing.
    void shutdown();

    // What the last encode leaves for its album's gain: the input's album tag,
    // the track's finished loudness meter, and the MP3 as it was written
    // (tagged; moving it to its name keeps its file state). No meter when the
    // loudness was not measured, the MP3 holds part of its input only, or its
    // tags failed. Written by the worker before its end, and read by the
    // driver in the end's handler.
    struct AlbumTrack
    {
        QString album;
        std::shared_ptr<const LoudnessMeter> meter;
        FileState mp3;
    };
    AlbumTrack albumTrack() const { return m_albumTrack; }

    // The library version the current worker read; "N/A" without a worker.
    // Loads the library into a current worker that has not got it first.
    // Throws the loader's failure.
    QString libraryVersion(const QString &libraryLocation);

private:
    TvelBladeEncDLL *m_bladeDLL;
    std::atomic<bool> m_coverFromFolder{false};
    // Set before each encode starts its worker, read by that worker when it tags.
    QString m_recordName;
    QString m_recordFolder;
    AlbumTrack m_albumTrack;
};
