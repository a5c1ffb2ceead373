#include "app/TrackDetailsPanel.h"

#include "audio/TrackFacts.h"
#include "audio/TvelWAVEInfo.h"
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

struct TrackDetailsPanel::Controls
{
    QGroupBox *grpbxWAVInfo = nullptr;
    QGroupBox *grpbxMP3Info = nullptr;
    FileNameEdit *fledtWAVFile = nullptr;
    FolderEdit *diredtWAVFile = nullptr;
    QLabel *stxtWAVSample = nullptr;
    QLabel *stxtWAVSize = nullptr;
    QLabel *stxtWAVLength = nullptr;
    // The input's own title and artist, each row shown only when the track has one.
    QLabel *lblWAVTitle = nullptr;
    QLabel *stxtWAVTitle = nullptr;
    QLabel *lblWAVArtist = nullptr;
    QLabel *stxtWAVArtist = nullptr;
    FileNameEdit *fledtMP3File = nullptr;
    FolderEdit *diredtMP3File = nullptr;
    QLabel *stxtMP3Size = nullptr;
    QLabel *stxtMP3Length = nullptr;
    QLabel *stxtMP3Mode = nullptr; // "CBR 128 kbit/s", "VBR -V 2", ...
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

// The sunken, right-aligned figures of the panel.
QLabel *makeStaticText(const char *name, const QString &hint, QWidget *parent)
{
    auto *text = new QLabel(QStringLiteral("0"), parent);
    text->setObjectName(QLatin1String(name));
    text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text->setMinimumWidth(text->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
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
    wavGrid->addWidget(makeLabel("lblWAVSampleRate", QStringLiteral("Sample:"), wav), 2, 0);
    wavGrid->addWidget(c.stxtWAVSample, 2, 1);
    wavGrid->addWidget(makeLabel("lblWAVSize", QStringLiteral("Size:"), wav), 2, 3);
    wavGrid->addWidget(c.stxtWAVSize, 2, 4);
    wavGrid->addWidget(makeLabel("lblWAVLength", QStringLiteral("Length:"), wav), 3, 0);
    wavGrid->addWidget(c.stxtWAVLength, 3, 1);
    wavGrid->addWidget(makeLabel("lblWAVSecs", QStringLiteral("secs."), wav), 3, 2);
    // Texts, not figures: left-aligned, and a long title does not widen the window.
    // They come from the file, so they are shown as they stand, never as markup.
    const auto addTextRow = [wav, wavGrid](int row, const char *labelName, const QString &caption, const char *textName,
                                           const QString &hint, QLabel *&lbl, QLabel *&stxt) {
        lbl = makeLabel(labelName, caption, wav);
        stxt = makeStaticText(textName, hint, wav);
        stxt->clear();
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
    mp3Grid->addWidget(makeLabel("lblMP3Size", QStringLiteral("Size:"), mp3), 2, 3);
    mp3Grid->addWidget(c.stxtMP3Size, 2, 4);
    mp3Grid->addWidget(makeLabel("lblMP3Length", QStringLiteral("Length:"), mp3), 3, 0);
    mp3Grid->addWidget(c.stxtMP3Length, 3, 1);
    mp3Grid->addWidget(makeLabel("lblMP3Secs", QStringLiteral("secs."), mp3), 3, 2);
    c.stxtMP3Mode = makeStaticText("stxtMP3Mode", QStringLiteral("How This MP3 Will Be Encoded"), mp3);
    mp3Grid->addWidget(makeLabel("lblMP3Mode", QStringLiteral("Mode:"), mp3), 3, 3);
    mp3Grid->addWidget(c.stxtMP3Mode, 3, 4);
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

    // Only the header is read here; the audio data is never touched. The
    // record keeps the sizes, and the title and artist once read.
    const TrackFacts facts = readTrackFacts(*track, *m_waveInfo);
    keepTrackFacts(*track, facts);

    // The boxes' change handlers run while they are filled, but the track
    // shown need not be the active list's current one, so they must not
    // write into that record now.
    const Controls &c = *m_controls;
    m_filling = true;
    c.fledtWAVFile->setText(track->InputFileName());
    c.diredtWAVFile->setText(track->InputPathName());
    c.stxtWAVSample->setText(QString::number(facts.sampleRate));
    c.stxtWAVSize->setText(QString::number(facts.dataSize));
    c.stxtWAVLength->setText(QString::number(facts.seconds));
    c.fledtMP3File->setText(track->OutputFileName());
    c.diredtMP3File->setText(track->OutputPathName);
    c.stxtMP3Size->setText(QString::number(facts.mp3Size));
    c.stxtMP3Length->setText(QString::number(facts.seconds));
    c.stxtWAVTitle->setText(track->InputTitle());
    c.stxtWAVArtist->setText(track->InputArtist());
    for (QLabel *w : {c.lblWAVTitle, c.stxtWAVTitle})
        w->setVisible(!track->InputTitle().isEmpty());
    for (QLabel *w : {c.lblWAVArtist, c.stxtWAVArtist})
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
}

void TrackDetailsPanel::showMode()
{
    // Without a track shown (no bit rate selected) a constant bit rate has no rate to name.
    bool ok = false;
    const int rate = m_cbxMP3BitRate->currentText().toInt(&ok, 10);
    const QString text = m_quality.mode == EncodeQuality::Cbr && !ok ? QString() : m_quality.describe(quint16(rate));
    m_controls->stxtMP3Mode->setText(text);
}

void TrackDetailsPanel::ShowActiveTrackDetails()
{
    TrackList *list = m_activeList ? m_activeList() : nullptr;
    if (list)
        ShowTrackDetails(list, list->currentIndex());
}

void TrackDetailsPanel::ShowNoTrack()
{
    m_shownList = nullptr;
    m_shownTrack = nullptr;
    const Controls &c = *m_controls;
    m_filling = true;
    for (BrowseEdit *box : {static_cast<BrowseEdit *>(c.fledtWAVFile), static_cast<BrowseEdit *>(c.diredtWAVFile),
                            static_cast<BrowseEdit *>(c.fledtMP3File), static_cast<BrowseEdit *>(c.diredtMP3File)})
        box->setText(QString());
    // The figures read 0, as before the first track was shown.
    for (QLabel *label : {c.stxtWAVSample, c.stxtWAVSize, c.stxtWAVLength, c.stxtMP3Size, c.stxtMP3Length})
        label->setText(QStringLiteral("0"));
    c.stxtWAVTitle->clear();
    c.stxtWAVArtist->clear();
    for (QLabel *w : {c.lblWAVTitle, c.stxtWAVTitle, c.lblWAVArtist, c.stxtWAVArtist})
        w->hide();
    m_filling = false;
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
            return;
        }
    }
}

void TrackDetailsPanel::listReset()
{
    // A reset rebuilds the list in one go (a bulk move, a clear); records
    // destroyed by it are gone before anything new can take their place.
    if (sender() == m_shownList && m_shownList->indexOf(m_shownTrack) < 0)
        m_shownTrack = nullptr;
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
