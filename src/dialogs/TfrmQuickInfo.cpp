#include "dialogs/TfrmQuickInfo.h"

#include "settings/FormPlacement.h"
#include "settings/QuickInfoSetting.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

const QString TfrmQuickInfo::NotesText =
    QStringLiteral("Some Quick Notes:\n"
                   "  - To Add Files To The List You Can\n"
                   "     - Pick a directory and then hit the search button to find all WAVE \n"
                   "          files in that directory or below (with the recursive option)\n"
                   "     - Click on the Add WAVE File button\n"
                   "     - Drag one or more WAV files from the explorer on to the list\n"
                   " - To Clear the List hit the Clear List button\n"
                   " - To Reset to all of bladeEnc default hit the Reset button");

TfrmQuickInfo::TfrmQuickInfo(const SettingsLocation &location, WindowStorage::ErrorReporter reportError,
                             QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_location(location), m_showAtStartup(QuickInfoSetting::readShowAtStartup(location)),
      m_FormPlacement(this, formPlacement(location, ProfileSections::TfrmQuickInfo), std::move(reportError))
{
    setObjectName(QStringLiteral("frmQuickInfo"));
    setWindowTitle(QStringLiteral("Quick Information"));
    setModal(false);
    // A notes window left open does not keep the program running.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_pnlInfo = new QFrame(this);
    m_pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    m_pnlInfo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pnlInfo->setMinimumSize(341, 125);
    m_Label1 = new QLabel(NotesText, m_pnlInfo);
    m_Label1->setObjectName(QStringLiteral("Label1"));
    m_Label1->setTextFormat(Qt::PlainText);
    m_Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *info = new QVBoxLayout(m_pnlInfo);
    info->setContentsMargins(4, 4, 4, 4);
    info->addWidget(m_Label1);

    m_btnDone = new QPushButton(QStringLiteral("Done"), this);
    m_btnDone->setObjectName(QStringLiteral("btnDone"));
    m_btnDone->setDefault(true);
    m_chbxShowAtStartup = new QCheckBox(QStringLiteral("Show At Startup"), this);
    m_chbxShowAtStartup->setObjectName(QStringLiteral("chbxShowAtStartup"));
    m_chbxShowAtStartup->setChecked(m_showAtStartup);
    connect(m_btnDone, &QPushButton::clicked, this, &TfrmQuickInfo::btnDoneClick);
    connect(m_chbxShowAtStartup, &QCheckBox::clicked, this, &TfrmQuickInfo::chbxShowAtStartupClick);

    // "Done" at the bottom centre, the box at the bottom right.
    auto *bottom = new QGridLayout;
    bottom->setColumnStretch(0, 1);
    bottom->setColumnStretch(2, 1);
    bottom->addWidget(m_btnDone, 0, 1);
    bottom->addWidget(m_chbxShowAtStartup, 0, 2, Qt::AlignRight);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pnlInfo, 1);
    layout->addLayout(bottom);

    // The designed client area, or what this platform's fonts need.
    setFixedSize(sizeHint().expandedTo(QSize(350, 168)));
    m_btnDone->setFocus();
}

TfrmQuickInfo::~TfrmQuickInfo()
{
    m_FormPlacement.windowDestroyed();
}

void TfrmQuickInfo::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        // Centred on the desktop unless a stored position stands.
        if (!m_FormPlacement.windowShown()) {
            if (const QScreen *screen = QGuiApplication::primaryScreen()) {
                QRect frame = frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                move(frame.topLeft());
            }
        }
        FormShow();
    }
    QDialog::showEvent(event);
}

void TfrmQuickInfo::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        m_FormPlacement.windowClosed();
    QDialog::hideEvent(event);
}

void TfrmQuickInfo::FormShow()
{
    m_chbxShowAtStartup->setChecked(m_showAtStartup);
    m_btnDone->setFocus(Qt::OtherFocusReason);
}

void TfrmQuickInfo::chbxShowAtStartupClick()
{
    m_showAtStartup = m_chbxShowAtStartup->isChecked();
    QuickInfoSetting::writeShowAtStartup(m_location, m_showAtStartup);
}

void TfrmQuickInfo::btnDoneClick()
{
    close();
}
