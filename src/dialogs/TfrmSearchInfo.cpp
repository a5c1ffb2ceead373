/*
 * A progress window for one folder scan. Execute runs a FindFilesThread over the owned TFindFiles
 * and wires the thread's signals to this window. Each newPath signal only records the folder and
 * the counts and marks an update as pending. The handedOver signal then copies them into the three
 * labels in one step, so a burst of folders costs a single repaint. Stop asks the scan to end,
 * while the title bar and Escape are refused, so only the caller can close the window. Each show
 * that is not spontaneous applies the stored placement first and then centres the window over the
 * main window.
 */
#include "dialogs/TfrmSearchInfo.h"

#include "scan/FindFilesThread.h"
#include "settings/FormPlacement.h"
#include "widgets/WindowCentring.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The designed client area; the window grows when this platform's fonts need more.
constexpr int DesignedWidth = 377;
// Both figures are only lower bounds for the fixed size set in the constructor.
constexpr int DesignedHeight = 103;

// Builds a sunken, framed label that shows its text as plain text, centred vertically and aligned
// horizontally as asked.
QLabel *staticText(const QString &name, const QString &text, Qt::Alignment alignment, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText); // a folder name is never markup
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

} // namespace

// The flags give a title bar without its buttons and keep the window above the others.
TfrmSearchInfo::TfrmSearchInfo(QWidget *mainForm, const DialogStoreFactory &bindStore, const SettingsLocation &location,
                               QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_mainForm(mainForm)
{
    setObjectName(QStringLiteral("frmSearchInfo"));
    setWindowTitle(QStringLiteral("Searching..."));
    // Only this window takes input while it is shown: the Locate dialog and
    // the main window wait for the scan to end.
    setWindowModality(Qt::ApplicationModal);

    m_pnlCurrent = new QFrame(this);
    m_pnlCurrent->setObjectName(QStringLiteral("pnlCurrent"));
    m_pnlCurrent->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_lblCurrentDirectory = new QLabel(QStringLiteral("Directory:"), m_pnlCurrent);
    m_lblCurrentDirectory->setObjectName(QStringLiteral("lblCurrentDirectory"));
    m_stxtCurrentDir = staticText(QStringLiteral("stxtCurrentDir"), QString(), Qt::AlignLeft, m_pnlCurrent);
    // A fixed width, so a long folder path cannot widen the window; text that does not fit is cut
    // off at the label's edge.
    m_stxtCurrentDir->setFixedWidth(305);
    auto *current = new QHBoxLayout(m_pnlCurrent);
    current->addWidget(m_lblCurrentDirectory);
    current->addWidget(m_stxtCurrentDir, 1);

    m_pnlInfo = new QFrame(this);
    m_pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    m_pnlInfo->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_lblDirsSearched = new QLabel(QStringLiteral("Directories Searched :"), m_pnlInfo);
    m_lblDirsSearched->setObjectName(QStringLiteral("lblDirsSearched"));
    m_stxtDirsSearched = staticText(QStringLiteral("stxtDirsSearched"), QStringLiteral("0"), Qt::AlignRight, m_pnlInfo);
    m_lblFilesFound = new QLabel(QStringLiteral("Files Found:"), m_pnlInfo);
    m_lblFilesFound->setObjectName(QStringLiteral("lblFilesFound"));
    m_stxtFilesFound = staticText(QStringLiteral("stxtFilesFound"), QStringLiteral("0"), Qt::AlignRight, m_pnlInfo);
    // Room for seven digits, that is counts up to 9999999, plus 8 pixels for the sunken frame;
    // both figure labels share it, so they line up.
    const int figureWidth = m_stxtFilesFound->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 8;
    m_stxtDirsSearched->setMinimumWidth(figureWidth);
    m_stxtFilesFound->setMinimumWidth(figureWidth);
    auto *info = new QHBoxLayout(m_pnlInfo);
    info->addWidget(m_lblDirsSearched);
    info->addWidget(m_stxtDirsSearched);
    info->addStretch(1);
    info->addWidget(m_lblFilesFound);
    info->addWidget(m_stxtFilesFound);

    m_btnStop = new QPushButton(QStringLiteral("Stop"), this);
    m_btnStop->setObjectName(QStringLiteral("btnStop"));
    connect(m_btnStop, &QPushButton::clicked, this, &TfrmSearchInfo::btnStopClick);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pnlCurrent);
    layout->addWidget(m_pnlInfo);
    layout->addWidget(m_btnStop, 0, Qt::AlignHCenter);

    // The layout's size hint, grown to at least the designed size: a hint of 360 x 110 gives 377 x
    // 110.
    setFixedSize(sizeHint().expandedTo(QSize(DesignedWidth, DesignedHeight)));

    // Without a factory m_FormPlacement stays null, and the show and destroy hooks skip the store.
    if (bindStore)
        m_FormPlacement = bindStore(this, formPlacement(location, ProfileSections::TfrmSearchInfo));
}

TfrmSearchInfo::~TfrmSearchInfo()
{
    // Lets the store record where the window was before it goes.
    if (m_FormPlacement)
        m_FormPlacement->windowDestroyed();
}

void TfrmSearchInfo::Execute()
{
    // The thread object and its connections last only for this call; thread.Execute() returns once
    // the scan has finished or stopped.
    FindFilesThread thread(&m_FindFiles);
    connect(&thread, &FindFilesThread::beforeExecute, this, &TfrmSearchInfo::FindFilesBeforeExecute);
    // The lambda hands the scan's own stop flag to the handler as its Abort argument.
    connect(&thread, &FindFilesThread::newPath, this, [this](const QString &path, int foundCount) {
        FindFilesNewPath(path, foundCount, m_FindFiles.StopFlag());
    });
    connect(&thread, &FindFilesThread::afterExecute, this, &TfrmSearchInfo::FindFilesAfterExecute);
    // Each hand-over from the scan triggers at most one refresh of the labels.
    connect(&thread, &FindFilesThread::handedOver, this, &TfrmSearchInfo::showCounters);
    thread.Execute();
}

void TfrmSearchInfo::FindFilesBeforeExecute()
{
    // Reset at the start of each run, so DirsSearchedCount covers only the current run.
    m_DirsSearchedCount = 0;
}

void TfrmSearchInfo::FindFilesNewPath(const QString &NewPath, int foundCount, std::atomic<bool> &Abort)
{
    Q_UNUSED(Abort);
    // The files-found figure moves only when a folder is entered, not per file.
    if (m_currentDir == NewPath)
        return;
    m_currentDir = NewPath;
    ++m_DirsSearchedCount;
    m_filesFound = foundCount;
    // The texts are set once for all the folders handed over together (on a
    // fast walk, thousands between two repaints): see showCounters().
    m_showPending = true;
}

void TfrmSearchInfo::showCounters()
{
    if (!m_showPending)
        return;
    // Cleared first, so a later hand-over with no new folder does nothing.
    m_showPending = false;
    m_stxtCurrentDir->setText(m_currentDir);
    m_stxtDirsSearched->setText(QString::number(m_DirsSearchedCount));
    m_stxtFilesFound->setText(QString::number(m_filesFound));
}

// Nothing to do after a run here; it is virtual so that a subclass can add steps.
void TfrmSearchInfo::FindFilesAfterExecute() {}

void TfrmSearchInfo::btnStopClick()
{
    // Only asks the scan to stop; Execute returns once the scan has ended.
    m_FindFiles.Stop();
}

void TfrmSearchInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, such as the system restoring a minimised window, leave the position
    // alone.
    if (event->spontaneous())
        return;
    // The remembered placement first; the centring then takes its place.
    if (m_FormPlacement)
        m_FormPlacement->windowShown();
    FormShow();
}

void TfrmSearchInfo::FormShow()
{
    // Puts the window over m_mainForm each time it is shown, overriding the stored placement.
    centreOver(this, m_mainForm);
}

void TfrmSearchInfo::closeEvent(QCloseEvent *event)
{
    // Refuses every close request from the window system.
    event->ignore();
}

// Empty, so Escape does not close the window while the scan runs.
void TfrmSearchInfo::reject() {}
