#pragma once

#include "options/BladeOptionSet.h"
#include "options/EncodeQuality.h"
#include "queue/AlbumWriter.h"
#include "queue/RunAlbums.h"
#include "queue/RunOutputs.h"
#include "queue/RunStatus.h"
#include "queue/TrackDecision.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class EncoderSlot;
class TfileInfo;
class TrackLists;

// The window's side of encoding, without the window: it turns the Queue into
// a run, always starting the first queued track that is not encoding yet,
// until the Queue is empty, the user cancels or an encode fails. "Encode At
// Once" tracks encode at the same time, each on its own worker with its own
// stream of the library; with one at a time this is the plain one-after-the-
// other run. Everything here runs on the thread the driver lives in (the
// window's); the workers hand their events over to it.
//
// What it needs from the rest of the program comes in as values and calls:
// the encoder options of the "Blade" page (setBladeOptions), how many tracks
// to encode at once, a change of "Use DLL" (useLibraryChanged), a Yes/No
// question and an error box. What it shows goes out as signals: the
// status-bar text and gauge, the run's progress, and the library version.
//
// Nothing of a run is lost silently: a track whose MP3 another track of the
// same run wrote (or is writing) fails before it starts, naming the output and
// both inputs; tracks whose files touch each other never encode at the same
// time; a track without an input file name fails with a message rather than
// stopping the run unseen; a library that cannot be loaded at Start Encoding
// is reported with the loader's message. A failure ends its own track; no
// further track starts, while those already encoding finish. An MP3 that was
// there before is replaced, kept with its track skipped, or kept with the new
// MP3 written under a free name, as setExistingMp3 says.
//
// With album gain (EncodeQuality::albumGain), each album's gain and peak go
// into its tracks' MP3s once its last track of the run has ended (RunAlbums
// says what an album is), on a thread of the driver's own, one album after
// the other; the run is over only once they are written.
//
// Closing the window during a run: Shutdown() (also run by the destructor)
// stops every encode after its current chunk, joins the workers and turns
// every later event into a no-op, so nothing touches the lists any more and no
// input of an unfinished encode is deleted.
class QueueDriver : public QObject
{
    Q_OBJECT

public:
    // A Yes/No question (text, caption); true means Yes.
    using AskYesNo = std::function<bool(const QString &text, const QString &caption)>;
    // An error box with the message.
    using ShowError = std::function<void(const QString &message)>;

    // lists is watched, not owned; once it is gone the driver does nothing.
    QueueDriver(TrackLists *lists, AskYesNo askYesNo, ShowError showError, QObject *parent = nullptr);
    ~QueueDriver() override;

    // The option set of the next encode: the options of the checked boxes of
    // the "Blade" page, kept up to date by the page.
    void setBladeOptions(BladeOptionSet options) { m_bladeOptions = options; }
    BladeOptionSet bladeOptions() const { return m_bladeOptions; }
    // How the next encodes spend their bits (the Blade page's quality choice,
    // or the command line's -V, --abr, --replaygain). Constant bit rate, the
    // default, encodes each track at its own bit rate. Whether the albums of a
    // run get their gain is taken from it when the run begins.
    void setQuality(const EncodeQuality &quality) { m_quality = quality; }
    EncodeQuality quality() const { return m_quality; }

    // What becomes of a file that already exists at a track's MP3 name (see
    // TrackDecision); Replace, the window's rule, at first.
    using ExistingMp3 = ExistingMp3Policy;
    void setExistingMp3(ExistingMp3 policy) { m_existingMp3 = policy; }
    ExistingMp3 existingMp3() const { return m_existingMp3; }

    // An input without an embedded picture gives its MP3 its folder's cover
    // image (cover.jpg, folder.jpg, ...), copied beside the MP3 too; off at first.
    void setCoverFromFolder(bool on) { m_coverFromFolder = on; }
    // With delete-after on, an input that may go is deleted at once instead of
    // moved to the Trash ("Delete Permanently", --no-trash); off at first.
    void setDeletePermanently(bool on) { m_deletePermanently = on; }

    // What a track's preparation gives besides the name it may have set.
    struct Preparation
    {
        // How the MP3's record names the input: its path below the folder it
        // was found in; empty: its file name.
        QString recordName;
    };
    // Asked for each queued track as it is about to start, before its MP3's
    // name is looked at: it may set the track's output name (a name pattern,
    // an output tree) and make its folder. What becomes of the track is the
    // track decision's alone (TrackDecision). It is asked again when the
    // track had to wait, so it must name it the same way twice. Empty (the
    // default): every track keeps the name it has.
    using TrackPreparation = std::function<Preparation(TfileInfo &track)>;
    void setTrackPreparation(TrackPreparation prepare) { m_prepareTrack = std::move(prepare); }

    // Read before each track is started, refused or skipped: once *flag is
    // true no further track is taken from the Queue, so a stop signal (whose
    // handler sets the flag) is seen even amid a long row of refusals that
    // never return to the event loop. nullptr: none.
    void setStopFlag(const std::atomic<bool> *flag) { m_stopFlag = flag; }

    // How many tracks encode at the same time, 1 up to maxEncodeAtOnce();
    // other values are brought into that range. Raised during a run, more
    // tracks start at once; lowered, no new track starts until fewer encode.
    void setEncodeAtOnce(int count);
    int encodeAtOnce() const { return m_encodeAtOnce; }
    // One per processor core, and at most twice that.
    static int defaultEncodeAtOnce();
    static int maxEncodeAtOnce();

    // Where the encoder library is loaded from; empty: BLADEENC.DLL by the
    // usual library search (beside the program).
    void setLibraryLocation(const QString &location) { m_libraryLocation = location; }

    // Off (the window): a failed track stays in the Queue, is shown in the
    // error box and ends the run. On (the command line): it is reported
    // through trackFailed only, taken out of the Queue, and the run goes on.
    void setContinueAfterFailure(bool on) { m_continueAfterFailure = on; }
    // On (the window): a track the run's decision refuses before it starts
    // (what the preview shows failing: its MP3's name holds another input's
    // MP3 or a file that is not an MP3, its input cannot be read) leaves the
    // Queue for Done, marked failed with why, is reported through trackFailed
    // only, and the run goes on. A failure during an encode (a full disk, a
    // library gone) still does what setContinueAfterFailure says. Off at first.
    void setRefusedTracksToDone(bool on) { m_refusedToDone = on; }

    // Set by Cancel Encoding, cleared by Start Encoding; read at each track's end.
    bool CancelRequest() const { return m_cancelRequest; }
    // True while an encode runs (from its start until its end or failure is handled).
    bool isEncoding() const { return encodingCount() > 0; }
    int encodingCount() const;
    // The percentage of a track being encoded; -1 for any other track.
    int percentOf(const TfileInfo *track) const;
    RunStatus runStatus() const;

    // On Yes to the question, moves every Holding track to the end of the
    // Queue in Holding's order. Asks nothing when Holding is empty.
    void AddHoldingToQueue();
    // Starts the encode of the first queued track not encoding yet, with the
    // current options; false when there is none, no place is free, or it
    // must wait for a track encoding now whose files it touches. True also
    // when the track was skipped for its existing MP3 instead. Throws
    // std::runtime_error when the track cannot be encoded (no input file name,
    // an MP3 of this run in the way) or no worker can be made; nothing has
    // started then.
    bool EncodeNextTrack();

    // For the window's close handler, before anything else there runs the
    // event loop. Stops every running encode after its current chunk (no
    // input is deleted), waits for the workers and ends the driver's work for
    // good. Idempotent.
    void Shutdown();
    bool isShutDown() const { return m_shutDown; }

public slots:
    // Start Encoding: clears the cancel request, offers the Holding tracks and
    // starts queued tracks. A track or a library that cannot be encoded is
    // reported through the error box; the tracks stay queued.
    void startEncoding();
    // Cancel Encoding: stops every running encode after its current chunk and
    // sets the cancel request. Asks nothing.
    void cancelEncoding();
    // "Use DLL" changed (or the window is shown): when checked, the library
    // version is sent out through versionTextChanged.
    void useLibraryChanged(bool checked);

signals:
    // Status-bar panel 0.
    void statusTextChanged(const QString &text);
    // The gauge of status-bar panel 1, 0 to 100: the track's percentage with
    // one track at a time, the run's with more.
    void gaugeChanged(int percent);
    // The text of the "DLL Info" version box.
    void versionTextChanged(const QString &text);
    // The run's progress changed; also once when it is over (running false).
    void runStatusChanged(const RunStatus &status);
    // A track's percentage changed (percentOf), or it stopped encoding.
    void trackProgressChanged(const TfileInfo *track);
    // A track reached Done with its MP3.
    void trackFinished(const QString &input, const QString &output);
    // A track was cancelled part way: it reached Done without an MP3 (no
    // partial MP3 takes its name, where a later run would take it for whole).
    void trackCancelled(const QString &input);
    // With delete-after on, a track's input stayed after its MP3 was made,
    // because the MP3 may not hold all of it; reason says why. Comes before the
    // track's trackFinished.
    void inputKept(const QString &input, const QString &reason);
    // With delete-after on, a track's input went after its MP3 was made: to
    // the Trash, or deleted for good (setDeletePermanently). Comes before the
    // track's trackFinished.
    void inputRemoved(const QString &input, bool movedToTrash);
    // A track failed or could not be started.
    void trackFailed(const QString &input, const QString &message);
    // The track's decision (or its preparation) skipped it when it was to
    // start (its MP3 exists, or is up to date): it left the Queue unencoded,
    // its input and that MP3 untouched. reason says why.
    void trackSkipped(const QString &input, const QString &output, const QString &reason);
    // An album's gain could not be written into one of its MP3s (another
    // program changed it since, a full disk): the MP3 is as it was, with its
    // track's gain. In the window the message is shown in the error box too.
    void albumGainFailed(const QString &output, const QString &message);
    // The run is over: nothing encodes and nothing more will start by itself.
    void runFinished();

private:
    // One place where a track is encoded and what the driver knows of it.
    struct Slot
    {
        EncoderSlot *encoder = nullptr;
        bool active = false;        // started, and its end or failure not yet handled
        TfileInfo *track = nullptr; // the record started; nullptr once it left the Queue
        QString input;              // the paths as the encode got them
        QString output;
        qint64 bytes = 0; // the input's size, its share of the run
        int percent = 0;
    };

    // The encoder's events, for the slot that raised them.
    void bladeDLLEncodeStart(Slot &slot, const QString &FileNameIn, const QString &FileNameOut);
    void bladeDLLEncodeProgress(Slot &slot, const QString &FileNameIn, int PercentDone);
    void bladeDLLEncodeEnd(Slot &slot, const QString &FileNameIn, qint32 FileSize);
    void bladeDLLEncodeFailed(Slot &slot, const QString &FileNameIn, const QString &Message);

    // Panel 0's text while the slot of FileNameIn encodes: "Encoding: PATH",
    // or with several at once "Encoding 3 tracks: FIRST" (the path last, so
    // the status bar, cutting a long text in the middle, keeps its file name).
    QString encodingText(const QString &FileNameIn) const;
    // False once the window is closing or the lists are gone.
    bool acting() const;
    void showError(const QString &message);
    void addSlot();

    // Starts tracks while the run may go on and places are free; a failure to
    // start one ends the run (or, continuing after failures, that track).
    void startTracks();
    // A queued track that cannot be encoded: which, its input and why.
    struct Refusal
    {
        const TfileInfo *track = nullptr;
        QString input;
        QString message;
    };
    // EncodeNextTrack(), with a refused track given in *refusal (false
    // returned, nothing started) instead of thrown.
    bool startNextTrack(Refusal *refusal);
    Slot *freeSlot() const;
    // The first queued track that no encode has in hand.
    TfileInfo *nextWaitingTrack() const;
    bool inFlight(const TfileInfo *track, const Slot *except = nullptr) const;
    // Whether the stop flag is set.
    bool stopRequested() const;
    // Takes a track out of the Queue that will not be encoded in this run,
    // counting it as through.
    enum class ToDone
    {
        No,
        Yes
    };
    void dropFromRun(TfileInfo *track, int index, ToDone toDone = ToDone::No);
    // Whether an encode running now reads or writes a file the paths name.
    bool touchesRunningEncode(const QString &in, const QString &out) const;
    // The Queue entry an event of the slot is about: the first entry whose
    // text is the input path, the slot's own track first; -1 when none.
    int queuedIndexOf(const Slot &slot, const QString &FileNameIn) const;
    // The slot's encode is over; written: its MP3 stays.
    void endSlot(Slot &slot, bool written);
    // A track failed: the run stops, or the track leaves the Queue.
    void trackFailedAt(int index, const QString &input, const QString &message);
    // A track refused before it started goes to Done, failed (setRefusedTracksToDone).
    void refusedToDone(int index, const QString &input, const QString &message);

    // The run's bookkeeping.
    void beginRun();
    // Takes the Queue's rows into the bookkeeping, their sizes still to count.
    void countWaiting(int first, int last);
    // Counts the sizes of one slice of the tracks not counted yet, and has
    // the event loop come back for the rest.
    void countSome();
    void recountWaiting();
    // A track leaves the tracks still to start: its size (counted now when
    // it was not yet and is wanted; -1 when it is not), or -1 when it was not
    // among them.
    enum class SizeWanted
    {
        No,
        Yes,
    };
    qint64 leaveWaiting(const TfileInfo *track, SizeWanted wanted);
    // The bytes of the tracks still to start; those not counted yet as the
    // mean of the others.
    qint64 waitingBytes() const;
    qint64 inputBytes(const TfileInfo *track) const;
    bool parallel() const;
    void reportProgress();
    // After each handler: complete albums get their gain; the run is over
    // once nothing encodes and every album is written.
    void settle();
    // Hands the albums to the album thread; settle() follows their writing.
    void writeAlbums(std::vector<RunAlbums::Album> albums);
    // On the driver's thread after the album thread wrote albums.
    void albumsWritten();

    // The Queue lost entries: their records are no longer a slot's track.
    void queueRowsLeaving(int first, int last);
    void queueChanged();

    QPointer<TrackLists> m_lists;
    AskYesNo m_askYesNo;
    ShowError m_showError;
    BladeOptionSet m_bladeOptions;
    EncodeQuality m_quality;
    // Inputs kept after their encode, by input, until the track's end takes the reason.
    QHash<QString, QString> m_keptReasons;
    ExistingMp3 m_existingMp3 = ExistingMp3::Replace;
    bool m_coverFromFolder = false;
    bool m_deletePermanently = false;
    const std::atomic<bool> *m_stopFlag = nullptr;
    TrackPreparation m_prepareTrack;
    QString m_libraryLocation;
    int m_encodeAtOnce = 1;
    bool m_continueAfterFailure = false;
    bool m_refusedToDone = false;
    std::vector<std::unique_ptr<Slot>> m_slots;
    RunOutputs m_outputs;
    bool m_cancelRequest = false;
    // Set when a track of the run failed or vanished: no further track starts.
    bool m_stopping = false;
    bool m_shutDown = false;

    bool m_running = false;
    // Albums of the run, when it began with album gain on.
    bool m_albumRun = false;
    RunAlbums m_albums;
    AlbumWriter m_albumWriter;
    int m_albumWrites = 0; // albums handed to the album thread and not written yet
    QElapsedTimer m_runClock;
    qint64 m_doneBytes = 0;
    int m_doneTracks = 0;
    // The queued tracks still to start in this run, with their input sizes
    // (-1: not counted yet).
    std::unordered_map<const TfileInfo *, qint64> m_waiting;
    qint64 m_waitingBytes = 0; // the sum of the sizes counted
    qint64 m_uncounted = 0;
    // The tracks whose size is still to count, in Queue order, from m_countNext.
    std::vector<const TfileInfo *> m_toCount;
    size_t m_countNext = 0;
    QTimer m_countTimer;
};
