#pragma once

#include "options/EncodeQuality.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TfileInfo;
class TrackList;
class TvelWAVEInfo;

// The upper right of the main window: the current track's input file (name,
// folder, sample rate, data size, length) and its MP3 (name, folder, bit rate,
// expected size, length). Edits of the four boxes go straight into the track.
class TrackDetailsPanel : public QWidget
{
    Q_OBJECT

public:
    // Gives the list of the file-list tab shown (the active list).
    using ActiveListFn = std::function<TrackList *()>;

    explicit TrackDetailsPanel(ActiveListFn activeList, QWidget *parent = nullptr);
    ~TrackDetailsPanel() override;

    TvelWAVEInfo *waveInfo() const { return m_waveInfo; }

    // Fills the panel from the track at that index of that list.
    void ShowTrackDetails(TrackList *list, int index);
    // ShowTrackDetails for the active list and its current index. When that
    // list has no current track and the track shown has left its list, the
    // panel shows no track.
    void ShowActiveTrackDetails();
    // Shows no track: empty boxes, figures of 0, no bit rate and no mode,
    // and the track shown forgotten (its lists were cleared).
    void ShowNoTrack();
    // Enables the four file and folder boxes with the window colour, or
    // disables them with the button-face colour.
    void SetTrackDetailsEditable(bool editable);

    // The bit-rate drop-down; its text is kept between runs.
    QComboBox *bitRateBox() const { return m_cbxMP3BitRate; }
    // The quality the tracks will be encoded with (the "Blade" page's), shown
    // as the MP3's mode; the bit-rate drop-down counts only for a constant
    // bit rate and is disabled for the others. The MP3 size shown follows it:
    // the average rate's for ABR, the typical rate's for VBR, marked "≈".
    void setQuality(const EncodeQuality &quality);

private slots:
    void fledtWAVFileChange(const QString &text);
    void diredtWAVFileChange(const QString &text);
    void fledtMP3FileChange(const QString &text);
    void diredtMP3FileChange(const QString &text);
    void cbxMP3BitRateChange(int index);

    // The track's entry is leaving its list (or the list was rebuilt).
    void listRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void listReset();
    // The track shown has left its list: the panel shows none once the list
    // in view has no current track.
    void clearOnceGone();

private:
    // The record the four boxes write into: the track shown, while it is
    // still the active list's current track; otherwise none, so what the user
    // types after that track left its list, or after the current entry moved
    // on without being shown, edits no track at all.
    TfileInfo *activeTrack() const;
    // Forgets the track shown when its entry leaves the list it was shown from.
    void watch(TrackList *list);

    ActiveListFn m_activeList;
    // The track shown and the list it was shown from. The pointer is only
    // compared, never followed, and is cleared when the entry leaves that list.
    QPointer<TrackList> m_shownList;
    const TfileInfo *m_shownTrack = nullptr;
    TvelWAVEInfo *m_waveInfo = nullptr;
    QComboBox *m_cbxMP3BitRate = nullptr;
    EncodeQuality m_quality;
    // A track is shown (its entry may have left its list since).
    bool m_showsTrack = false;
    // Of the track shown: its length and the MP3 size at its constant bit rate.
    qint32 m_shownSeconds = 0;
    qint32 m_shownCbrSize = 0;
    // Writes the mode line from m_quality and the bit rate shown.
    void showMode();
    // The MP3 size for the quality chosen, and the figure showing it.
    qint32 expectedMp3Size() const;
    void showMp3Size();
    // The remaining controls are the implementation's own (see the .cpp).
    struct Controls;
    Controls *m_controls = nullptr;
    // Set while ShowTrackDetails fills the boxes, so their change handlers
    // leave the records alone.
    bool m_filling = false;
};
