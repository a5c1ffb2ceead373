#pragma once

#include "encoder/BladeEncEvents.h"
#include "options/BladeOptionSet.h"
#include "options/EncodeQuality.h"

#include <QString>
#include <QtGlobal>

// The settings of one encode: what the encoder component holds for its next
// encode and copies into the worker it makes, in one assignment. The worker
// works on its own copy, so later changes to the component do not reach an
// encode that has started. The handlers keep the names of the events they
// serve; an empty one is skipped.
struct EncodeSettings
{
    QString FileIn;      // full path of the input audio file
    QString FileOut;     // full path of the MP3 file
    quint16 BitRate = 0; // kbit/s, for a constant bit rate
    BladeOptionSet BladeOptions;
    EncodeQuality Quality; // constant bit rate unless asked otherwise
    // An MP3 that exists under FileOut when the encode starts is replaced once
    // the new one is complete (the window's rule). Off (the command line's
    // default), an existing file is never replaced. Either way a file that
    // appears under FileOut while the encode runs is never replaced.
    bool ReplaceExisting = true;
    // An input deleted after its encode goes to the Trash, so a wrong proof
    // can be undone; set, it is deleted at once ("Delete Permanently", --no-trash).
    bool DeletePermanently = false;
    EncodeStartHandler EncodeStart;
    EncodeProgressHandler EncodeProgress;
    EncodeEndHandler EncodeEnd;
    EncodeFailedHandler EncodeFailed;
    Mp3ReadyHandler Mp3Ready;
    InputKeptHandler InputKept;
    InputRemovedHandler InputRemoved;
};

// The encode settings as the encoder component and its worker both carry
// them: the whole value, and an accessor for each field (the published
// properties of both classes read and write through these).
class EncodeSettingsHolder
{
public:
    const EncodeSettings &settings() const { return m_settings; }
    void setSettings(const EncodeSettings &value) { m_settings = value; }

    QString getFileIn() const { return m_settings.FileIn; }
    void setFileIn(const QString &value) { m_settings.FileIn = value; }
    QString getFileOut() const { return m_settings.FileOut; }
    void setFileOut(const QString &value) { m_settings.FileOut = value; }
    quint16 getBitRate() const { return m_settings.BitRate; }
    void setBitRate(quint16 value) { m_settings.BitRate = value; }
    void setQuality(const EncodeQuality &value) { m_settings.Quality = value; }
    BladeOptionSet getBladeOptions() const { return m_settings.BladeOptions; }
    void setBladeOptions(BladeOptionSet value) { m_settings.BladeOptions = value; }
    void setReplaceExisting(bool value) { m_settings.ReplaceExisting = value; }
    bool getDeletePermanently() const { return m_settings.DeletePermanently; }
    void setDeletePermanently(bool value) { m_settings.DeletePermanently = value; }

    EncodeStartHandler getEncodeStart() const { return m_settings.EncodeStart; }
    void setEncodeStart(const EncodeStartHandler &handler) { m_settings.EncodeStart = handler; }
    EncodeProgressHandler getEncodeProgress() const { return m_settings.EncodeProgress; }
    void setEncodeProgress(const EncodeProgressHandler &handler) { m_settings.EncodeProgress = handler; }
    EncodeEndHandler getEncodeEnd() const { return m_settings.EncodeEnd; }
    void setEncodeEnd(const EncodeEndHandler &handler) { m_settings.EncodeEnd = handler; }
    // A failed encode on the worker's thread, after its end notice; the window
    // shows Message in an error box. Unset: the message is logged.
    void setEncodeFailed(const EncodeFailedHandler &handler) { m_settings.EncodeFailed = handler; }
    // Work on the complete MP3 before it is moved to its name (tagging); runs
    // on the worker's thread. See Mp3ReadyHandler.
    void setMp3Ready(const Mp3ReadyHandler &handler) { m_settings.Mp3Ready = handler; }
    // An input kept after its encode with delete-after on; see InputKeptHandler.
    void setInputKept(const InputKeptHandler &handler) { m_settings.InputKept = handler; }
    // An input deleted after its encode; see InputRemovedHandler.
    void setInputRemoved(const InputRemovedHandler &handler) { m_settings.InputRemoved = handler; }

protected:
    EncodeSettingsHolder() = default;
    ~EncodeSettingsHolder() = default;

    EncodeSettings m_settings;
};
