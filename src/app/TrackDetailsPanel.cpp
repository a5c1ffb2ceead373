#include "app/TrackDetailsPanel.h"

#include "audio/TrackFacts.h"
#include "audio/TvelWAVEInfo.h"
#include "audio/WaveHeader.h"
#include "tracks/PathParts.h"
#include "tracks/TfileInfo.h"
#include "tracks/TrackList.h"
#include "widgets/FileNameEdit.h"
#include "widgets/FolderEdit.h"
#include "widgets/Hint.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// A figure or text of the panel. A screen reader names it by its own caption
// and what it shows ("Sample: 44100"), not by the group around it.
class FigureLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // A figure is at least as wide as this many digits, in the font it has
    // now: a font set later (by the desktop's theme) widens it.
    void setMinimumDigits(int digits)
    {
        m_minimumDigits = digits;
        fitMinimumWidth();
    }

    void setCaption(const QString &caption)
    {
        m_caption = caption;
        nameAfterCaption();
    }
    void showFigure(const QString &text)
    {
        setText(text);
        nameAfterCaption();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            fitMinimumWidth();
    }

private:
    void fitMinimumWidth()
    {
        setMinimumWidth(
            m_minimumDigits > 0 ? fontMetrics().horizontalAdvance(QString(m_minimumDigits, QLatin1Char('0'))) : 0);
    }

    void nameAfterCaption()
    {
        setAccessibleName(text().isEmpty() ? m_caption : m_caption + QStringLiteral(": ") + text());
    }

    QString m_caption;
    int m_minimumDigits = 0;
};

} // namespace

struct TrackDetailsPanel::Controls
{
    QGroupBox *grpbxWAVInfo = nullptr;
    QGroupBox *grpbxMP3Info = nullptr;
    FileNameEdit *fledtWAVFile = nullptr;
    FolderEdit *diredtWAVFile = nullptr;
    FigureLabel *stxtWAVSample = nullptr;
    FigureLabel *stxtWAVSize = nullptr;
    FigureLabel *stxtWAVLength = nullptr;
    // The input's own title and artist, each row shown only when the track has one.
    QLabel *lblWAVTitle = nullptr;
    FigureLabel *stxtWAVTitle = nullptr;
    QLabel *lblWAVArtist = nullptr;
    FigureLabel *stxtWAVArtist = nullptr;
    FileNameEdit *fledtMP3File = nullptr;
    FolderEdit *diredtMP3File = nullptr;
    FigureLabel *stxtMP3Size = nullptr;
    FigureLabel *stxtMP3Length = nullptr;
    FigureLabel *stxtMP3Mode = nullptr; // "CBR 128 kbit/s", "VBR -V 2", ...
};

namespace {

// The bit rates the encoder is offered, in kbit/s, three digits each.
const char *const bitRateTexts[] = {"032", "040", "048", "056", "064", "080", "096",
                                    "112", "128", "160", "192", "224", "256", "320"};

// The inner line and button of a box carry the hint too, since the mouse rests on them.
void applyHint(QWidget *widget, const QString &hint)
{
    setHint(widget, hint);
    for (QWidget *child : widget->findChildren<QWidget *>())
        setHint(child, hint);
}

QLabel *makeLabel(const char *name, const QString &caption, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// The caption beside a figure, which names the figure for a screen reader.
QLabel *makeCaption(const char *name, const QString &caption, FigureLabel *figure, QWidget *parent)
{
    QLabel *label = makeLabel(name, caption, parent);
    label->setBuddy(figure);
    figure->setCaption(caption.endsWith(QLatin1Char(':')) ? caption.chopped(1) : caption);
    return label;
}

// The sunken, right-aligned figures of the panel.
FigureLabel *makeStaticText(const char *name, const QString &hint, QWidget *parent)
{
    auto *text = new FigureLabel(QStringLiteral("0"), parent);
    text->setObjectName(QLatin1String(name));
    text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text->setMinimumDigits(10);
    applyHint(text, hint);
    return text;
}

FileNameEdit *makeFileBox(const char *name, FileNameEdit::DialogKind kind, const QString &hint, QWidget *parent)
{
    auto *box = new FileNameEdit(kind, parent);
    box->setObjectName(QLatin1String(name));
    applyHint(box, hint);
    return box;
}

FolderEdit *makeFolderBox(const char *name, const QString &hint, QWidget *parent)
{
    auto *box = new FolderEdit(parent);
    box->setObjectName(QLatin1String(name));
    applyHint(box, hint);
    return box;
}

void setBoxColour(QWidget *box, QPalette::ColorRole from)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, QApplication::palette(box).color(QPalette::Active, from));
    box->setPalette(palette);
}

} // namespace

TrackDetailsPanel::TrackDetailsPanel(ActiveListFn activeList, QWidget *parent)
    : QWidget(parent), m_activeList(std::move(activeList)), m_controls(new Controls)
{
    Controls &c = *m_controls;
    m_waveInfo = new TvelWAVEInfo(this);
    m_waveInfo->setObjectName(QStringLiteral("waveInfo"));

    // Input file: name, folder and the facts of its header.
    c.grpbxWAVInfo = new QGroupBox(QStringLiteral("Input File Info"), this);
    c.grpbxWAVInfo->setObjectName(QStringLiteral("grpbxWAVInfo"));
    QWidget *wav = c.grpbxWAVInfo;
    c.fledtWAVFile =
        makeFileBox("fledtWAVFile", FileNameEdit::DialogKind::Open, QStringLiteral("Input File To Be Encoded"), wav);
    c.fledtWAVFile->setFilter(QStringLiteral("WAV files (*.wav)|*.wav|AIFF Files (*.aif)|*.aif"));
    c.fledtWAVFile->setDefaultSuffix(QStringLiteral("wav"));
    c.fledtWAVFile->setDialogTitle(QStringLiteral("Input File"));
    c.diredtWAVFile = makeFolderBox("diredtWAVFile", QStringLiteral("Directory of Input File"), wav);
    c.diredtWAVFile->setDialogTitle(QStringLiteral("Directory of Input File"));
    c.stxtWAVSample = makeStaticText("stxtWAVSample", QStringLiteral("Sample Size"), wav);
    c.stxtWAVSize = makeStaticText("stxtWAVSize", QStringLiteral("File Size"), wav);
    c.stxtWAVLength = makeStaticText("stxtWAVLength", QStringLiteral("Length Of WAV File"), wav);

    auto *wavGrid = new QGridLayout(wav);
    QLabel *label = makeLabel("lblWAVName", QStringLiteral("File:"), wav);
    label->setBuddy(c.fledtWAVFile);
    wavGrid->addWidget(label, 0, 0);
    wavGrid->addWidget(c.fledtWAVFile, 0, 1, 1, 4);
    label = makeLabel("lblWAVLocation", QStringLiteral("Location:"), wav);
    label->setBuddy(c.diredtWAVFile);
    wavGrid->addWidget(label, 1, 0);
    wavGrid->addWidget(c.diredtWAVFile, 1, 1, 1, 4);
    wavGrid->addWidget(makeCaption("lblWAVSampleRate", QStringLiteral("Sample:"), c.stxtWAVSample, wav), 2, 0);
    wavGrid->addWidget(c.stxtWAVSample, 2, 1);
    wavGrid->addWidget(makeCaption("lblWAVSize", QStringLiteral("Size:"), c.stxtWAVSize, wav), 2, 3);
    wavGrid->addWidget(c.stxtWAVSize, 2, 4);
    wavGrid->addWidget(makeCaption("lblWAVLength", QStringLiteral("Length:"), c.stxtWAVLength, wav), 3, 0);
    wavGrid->addWidget(c.stxtWAVLength, 3, 1);
    wavGrid->addWidget(makeLabel("lblWAVSecs", QStringLiteral("secs."), wav), 3, 2);
    // Texts, not figures: left-aligned, and a long title does not widen the window.
    // They come from the file, so they are shown as they stand, never as markup.
    const auto addTextRow = [wav, wavGrid](int row, const char *labelName, const QString &caption, const char *textName,
                                           const QString &hint, QLabel *&lbl, FigureLabel *&stxt) {
        stxt = makeStaticText(textName, hint, wav);
        lbl = makeCaption(labelName, caption, stxt, wav);
        stxt->clear();
        stxt->setMinimumDigits(0);
        stxt->setTextFormat(Qt::PlainText);
        stxt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        stxt->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        lbl->setVisible(false);
        stxt->setVisible(false);
        wavGrid->addWidget(lbl, row, 0);
        wavGrid->addWidget(stxt, row, 1, 1, 4);
    };
    addTextRow(4, "lblWAVTitle", QStringLiteral("Title:"), "stxtWAVTitle", QStringLiteral("Title Of The Input File"),
               c.lblWAVTitle, c.stxtWAVTitle);
    addTextRow(5, "lblWAVArtist", QStringLiteral("Artist:"), "stxtWAVArtist",
               QStringLiteral("Artist Of The Input File"), c.lblWAVArtist, c.stxtWAVArtist);
    wavGrid->setColumnStretch(4, 1);

    // MP3: name, folder, bit rate and the expected size and length.
    c.grpbxMP3Info = new QGroupBox(QStringLiteral("MP3 Info"), this);
    c.grpbxMP3Info->setObjectName(QStringLiteral("grpbxMP3Info"));
    QWidget *mp3 = c.grpbxMP3Info;
    c.fledtMP3File = makeFileBox("fledtMP3File", FileNameEdit::DialogKind::Save, QStringLiteral("MP3 File Name"), mp3);
    c.fledtMP3File->setFilter(QStringLiteral("MP3 files (*.mp3)|*.mp3"));
    c.fledtMP3File->setDefaultSuffix(QStringLiteral("mp3"));
    c.fledtMP3File->setDialogTitle(QStringLiteral("MP3 File"));
    c.diredtMP3File = makeFolderBox("diredtMP3File", QStringLiteral("Directory To Save MP3 File"), mp3);
    c.diredtMP3File->setDialogTitle(QStringLiteral("Directory To Save MP3 File"));
    m_cbxMP3BitRate = new QComboBox(mp3);
    m_cbxMP3BitRate->setObjectName(QStringLiteral("cbxMP3BitRate"));
    m_cbxMP3BitRate->setEditable(false);
    for (const char *text : bitRateTexts)
        m_cbxMP3BitRate->addItem(QLatin1String(text));
    m_cbxMP3BitRate->setCurrentIndex(-1);
    applyHint(m_cbxMP3BitRate, QStringLiteral("Encoder Bit Rate For This MP3"));
    c.stxtMP3Size = makeStaticText("stxtMP3Size", QStringLiteral("MP3 File Size"), mp3);
    c.stxtMP3Length = makeStaticText("stxtMP3Length", QStringLiteral("Mp3 Length"), mp3);

    auto *mp3Grid = new QGridLayout(mp3);
    label = makeLabel("lblMP3Name", QStringLiteral("File:"), mp3);
    label->setBuddy(c.fledtMP3File);
    mp3Grid->addWidget(label, 0, 0);
    mp3Grid->addWidget(c.fledtMP3File, 0, 1, 1, 4);
    label = makeLabel("lblMP3Location", QStringLiteral("Location:"), mp3);
    label->setBuddy(c.diredtMP3File);
    mp3Grid->addWidget(label, 1, 0);
    mp3Grid->addWidget(c.diredtMP3File, 1, 1, 1, 4);
    label = makeLabel("lblMP3BitRate", QStringLiteral("BitRate:"), mp3);
    label->setBuddy(m_cbxMP3BitRate);
    mp3Grid->addWidget(label, 2, 0);
    mp3Grid->addWidget(m_cbxMP3BitRate, 2, 1);
    mp3Grid->addWidget(makeCaption("lblMP3Size", QStringLiteral("Size:"), c.stxtMP3Size, mp3), 2, 3);
    mp3Grid->addWidget(c.stxtMP3Size, 2, 4);
    mp3Grid->addWidget(makeCaption("lblMP3Length", QStringLiteral("Length:"), c.stxtMP3Length, mp3), 3, 0);
    mp3Grid->addWidget(c.stxtMP3Length, 3, 1);
    mp3Grid->addWidget(makeLabel("lblMP3Secs", QStringLiteral("secs."), mp3), 3, 2);
    // The mode has a row of its own and wraps where the column is narrow,
    // so "ABR 192 kbit/s, ReplayGain" is read whole at every width.
    c.stxtMP3Mode = makeStaticText("stxtMP3Mode", QStringLiteral("How This MP3 Will Be Encoded"), mp3);
    c.stxtMP3Mode->clear();
    c.stxtMP3Mode->setTextFormat(Qt::PlainText);
    c.stxtMP3Mode->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    c.stxtMP3Mode->setWordWrap(true);
    c.stxtMP3Mode->setMinimumDigits(0);
    mp3Grid->addWidget(makeCaption("lblMP3Mode", QStringLiteral("Mode:"), c.stxtMP3Mode, mp3), 4, 0);
    mp3Grid->addWidget(c.stxtMP3Mode, 4, 1, 1, 4);
    mp3Grid->setColumnStretch(4, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(c.grpbxWAVInfo);
    layout->addWidget(c.grpbxMP3Info);
    layout->addStretch(1);

    // A bare file name in a file box is looked for in the folder box beside it.
    connect(c.diredtWAVFile, &FolderEdit::textChanged, c.fledtWAVFile, &FileNameEdit::setInitialDir);
    connect(c.diredtMP3File, &FolderEdit::textChanged, c.fledtMP3File, &FileNameEdit::setInitialDir);

    // A picked file goes into both boxes, name and folder, so that folder +
    // name still makes the path the encoder opens (a whole path in the name
    // box would be joined onto the folder again).
    for (auto [nameBox, folderBox] :
         {std::pair(c.fledtWAVFile, c.diredtWAVFile), std::pair(c.fledtMP3File, c.diredtMP3File)}) {
        nameBox->setPickHandler([nameBox = nameBox, folderBox = folderBox](const QString &path) {
            const qsizetype folderLength = folderPartLength(path);
            folderBox->setText(path.left(folderLength));
            nameBox->setText(path.mid(folderLength));
        });
    }

    connect(c.fledtWAVFile, &FileNameEdit::textChanged, this, &TrackDetailsPanel::fledtWAVFileChange);
    connect(c.diredtWAVFile, &FolderEdit::textChanged, this, &TrackDetailsPanel::diredtWAVFileChange);
    connect(c.fledtMP3File, &FileNameEdit::textChanged, this, &TrackDetailsPanel::fledtMP3FileChange);
    connect(c.diredtMP3File, &FolderEdit::textChanged, this, &TrackDetailsPanel::diredtMP3FileChange);
    // Only a pick by the user sets bit rates; ShowTrackDetails selecting a text does not.
    connect(m_cbxMP3BitRate, qOverload<int>(&QComboBox::activated), this, &TrackDetailsPanel::cbxMP3BitRateChange);

    SetTrackDetailsEditable(true);
}

TrackDetailsPanel::~TrackDetailsPanel()
{
    delete m_controls;
}

void TrackDetailsPanel::ShowTrackDetails(TrackList *list, int index)
{
    if (!list || index < 0 || list->isEmpty() || index >= list->count())
        return;
    TfileInfo *track = list->at(index);
    if (!track)
        return;
    watch(list);
    m_shownList = list;
    m_shownTrack = track;
    m_showsTrack = true;

    // Only the header is read here; the audio data is never touched. The
    // record keeps the sizes (the MP3's as shown for the quality chosen),
    // and the title and artist once read.
    TrackFacts facts = readTrackFacts(*track, *m_waveInfo);
    m_shownSeconds = facts.seconds;
    m_shownCbrSize = facts.mp3Size;
    facts.mp3Size = expectedMp3Size();
    keepTrackFacts(*track, facts);

    // The boxes' change handlers run while they are filled, but the track
    // shown need not be the active list's current one, so they must not
    // write into that record now.
    const Controls &c = *m_controls;
    m_filling = true;
    c.fledtWAVFile->setText(track->InputFileName());
    c.diredtWAVFile->setText(track->InputPathName());
    c.stxtWAVSample->showFigure(QString::number(facts.sampleRate));
    c.stxtWAVSize->showFigure(QString::number(facts.dataSize));
    c.stxtWAVLength->showFigure(QString::number(facts.seconds));
    c.fledtMP3File->setText(track->OutputFileName());
    c.diredtMP3File->setText(track->OutputPathName);
    showMp3Size();
    c.stxtMP3Length->showFigure(QString::number(facts.seconds));
    c.stxtWAVTitle->showFigure(track->InputTitle());
    c.stxtWAVArtist->showFigure(track->InputArtist());
    for (QLabel *w : {c.lblWAVTitle, static_cast<QLabel *>(c.stxtWAVTitle)})
        w->setVisible(!track->InputTitle().isEmpty());
    for (QLabel *w : {c.lblWAVArtist, static_cast<QLabel *>(c.stxtWAVArtist)})
        w->setVisible(!track->InputArtist().isEmpty());
    m_filling = false;

    // The items are written with three digits; a rate with no item shows no selection.
    QString rate = QString::number(track->EncodeBitRate);
    if (rate.size() == 2)
        rate.prepend(QLatin1Char('0'));
    else if (rate.size() == 1)
        rate.prepend(QStringLiteral("00"));
    m_cbxMP3BitRate->setCurrentIndex(m_cbxMP3BitRate->findText(rate, Qt::MatchExactly | Qt::MatchCaseSensitive));
    showMode();
}

void TrackDetailsPanel::setQuality(const EncodeQuality &quality)
{
    m_quality = quality;
    m_cbxMP3BitRate->setEnabled(quality.mode == EncodeQuality::Cbr);
    showMode();
    // The size follows the quality at once; the record keeps the figure of
    // its last showing.
    if (m_showsTrack)
        showMp3Size();
}

void TrackDetailsPanel::showMode()
{
    // Without a track there is no mode to show; with one at a constant bit
    // rate that has no item (no bit rate selected) there is no rate to name.
    bool ok = false;
    const int rate = m_cbxMP3BitRate->currentText().toInt(&ok, 10);
    const bool named = m_showsTrack && (m_quality.mode != EncodeQuality::Cbr || ok);
    m_controls->stxtMP3Mode->showFigure(named ? m_quality.describe(quint16(rate)) : QString());
}

qint32 TrackDetailsPanel::expectedMp3Size() const
{
    // At a constant bit rate, the header reader's figure as always; at an
    // average or a quality, the length at the rate that quality averages.
    if (m_quality.mode == EncodeQuality::Cbr)
        return m_shownCbrSize;
    return mp3SizeEstimate(qRound(m_quality.expectedBitRate(0)), m_shownSeconds);
}

void TrackDetailsPanel::showMp3Size()
{
    // A VBR size is a guess from the typical rate of its level, and says so.
    const QString figure = QString::number(expectedMp3Size());
    m_controls->stxtMP3Size->showFigure(m_quality.expectedBitRateIsGuess() ? QStringLiteral("\u2248 ") + figure
                                                                           : figure);
}

void TrackDetailsPanel::ShowActiveTrackDetails()
{
    TrackList *list = m_activeList ? m_activeList() : nullptr;
    if (!list)
        return;
    // The track shown has left its list and the list in view has no current
    // track: the panel shows none rather than a track that is gone.
    if (list->currentIndex() < 0 && m_showsTrack && !m_shownTrack) {
        ShowNoTrack();
        return;
    }
    ShowTrackDetails(list, list->currentIndex());
}

void TrackDetailsPanel::ShowNoTrack()
{
    m_shownList = nullptr;
    m_shownTrack = nullptr;
    m_showsTrack = false;
    m_shownSeconds = 0;
    m_shownCbrSize = 0;
    const Controls &c = *m_controls;
    m_filling = true;
    for (BrowseEdit *box : {static_cast<BrowseEdit *>(c.fledtWAVFile), static_cast<BrowseEdit *>(c.diredtWAVFile),
                            static_cast<BrowseEdit *>(c.fledtMP3File), static_cast<BrowseEdit *>(c.diredtMP3File)})
        box->setText(QString());
    // The figures read 0, as before the first track was shown.
    for (FigureLabel *label : {c.stxtWAVSample, c.stxtWAVSize, c.stxtWAVLength, c.stxtMP3Size, c.stxtMP3Length})
        label->showFigure(QStringLiteral("0"));
    c.stxtWAVTitle->showFigure(QString());
    c.stxtWAVArtist->showFigure(QString());
    for (QLabel *w :
         {c.lblWAVTitle, static_cast<QLabel *>(c.stxtWAVTitle), c.lblWAVArtist, static_cast<QLabel *>(c.stxtWAVArtist)})
        w->hide();
    m_filling = false;
    // No bit rate and no mode either: nothing is left of the track shown.
    m_cbxMP3BitRate->setCurrentIndex(-1);
    showMode();
}

void TrackDetailsPanel::SetTrackDetailsEditable(bool editable)
{
    const Controls &c = *m_controls;
    for (QWidget *box : {static_cast<QWidget *>(c.fledtWAVFile), static_cast<QWidget *>(c.diredtWAVFile),
                         static_cast<QWidget *>(c.fledtMP3File), static_cast<QWidget *>(c.diredtMP3File)}) {
        box->setEnabled(editable);
        setBoxColour(box, editable ? QPalette::Base : QPalette::Button);
    }
}

TfileInfo *TrackDetailsPanel::activeTrack() const
{
    TrackList *list = m_activeList ? m_activeList() : nullptr;
    if (!list || list != m_shownList || !m_shownTrack)
        return nullptr;
    TfileInfo *current = list->at(list->currentIndex());
    return current == m_shownTrack ? current : nullptr;
}

void TrackDetailsPanel::watch(TrackList *list)
{
    connect(list, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TrackDetailsPanel::listRowsAboutToBeRemoved,
            Qt::UniqueConnection);
    connect(list, &QAbstractItemModel::modelReset, this, &TrackDetailsPanel::listReset, Qt::UniqueConnection);
}

void TrackDetailsPanel::listRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid() || sender() != m_shownList || !m_shownTrack)
        return;
    // Only the rows leaving are looked at: the queue driver takes each
    // finished track out of a Queue of any length.
    for (int row = first; row <= last; ++row) {
        if (m_shownList->at(row) == m_shownTrack) {
            m_shownTrack = nullptr;
            clearOnceGone();
            return;
        }
    }
}

void TrackDetailsPanel::clearOnceGone()
{
    // Once the rows have gone (a track the run finished, File > New): with no
    // current track in the list in view, the panel shows none rather than
    // keep the facts of a track that is not there.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const TrackList *list = m_activeList ? m_activeList() : nullptr;
            if (m_showsTrack && !m_shownTrack && list && list->currentIndex() < 0)
                ShowNoTrack();
        },
        Qt::QueuedConnection);
}

void TrackDetailsPanel::listReset()
{
    // A reset rebuilds the list in one go (a bulk move, a clear); records
    // destroyed by it are gone before anything new can take their place.
    if (sender() == m_shownList && m_shownTrack && m_shownList->indexOf(m_shownTrack) < 0) {
        m_shownTrack = nullptr;
        clearOnceGone();
    }
}

// The four boxes store their whole text as it stands: nothing is trimmed,
// split or completed, and FullName, the list entry's text, stays.
void TrackDetailsPanel::fledtWAVFileChange(const QString &text)
{
    if (m_filling)
        return;
    if (TfileInfo *track = activeTrack())
        track->setInputFileName(text);
}

void TrackDetailsPanel::diredtWAVFileChange(const QString &text)
{
    if (m_filling)
        return;
    if (TfileInfo *track = activeTrack())
        track->setInputPathName(text);
}

void TrackDetailsPanel::fledtMP3FileChange(const QString &text)
{
    if (m_filling)
        return;
    if (TfileInfo *track = activeTrack())
        track->setOutputFileName(text);
}

void TrackDetailsPanel::diredtMP3FileChange(const QString &text)
{
    if (m_filling)
        return;
    if (TfileInfo *track = activeTrack())
        track->OutputPathName = text;
}

void TrackDetailsPanel::cbxMP3BitRateChange(int index)
{
    Q_UNUSED(index);
    TrackList *list = m_activeList ? m_activeList() : nullptr;
    if (!list)
        return;
    bool ok = false;
    qint32 rate = m_cbxMP3BitRate->currentText().toInt(&ok, 10);
    if (!ok)
        rate = TfileInfo::DefaultBitRate;
    // One pass over the selection, so a pick stays quick with every track selected.
    // The sizes shown are not worked out again until a track is shown anew.
    for (int row : list->selectedIndexes()) {
        if (TfileInfo *track = list->at(row))
            track->EncodeBitRate = rate;
    }
    showMode();
}
