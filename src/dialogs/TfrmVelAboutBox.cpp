#include "dialogs/TfrmVelAboutBox.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The title bar is kept, but it has no close, minimise or maximise buttons.
TfrmVelAboutBox::TfrmVelAboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmVelAboutBox"));
    setModal(true);

    // What the box shows until its caller fills it in (the main window always does).
    Company = QStringLiteral("Ostrafin");
    Author = QStringLiteral("The Marlisk Team");
    Copyright = QStringLiteral("1999");
    AddressStreet1 = QStringLiteral("1 Example Street");
    AddressStreet2 = QStringLiteral("Suite 100");
    AddressCity = QStringLiteral("Exampleton");
    AddressState = QStringLiteral("EX");
    AddressPostalCode = QStringLiteral("00000");
    AddressCountry = QStringLiteral("Exampleland");
    Title = QStringLiteral("AboutBox");
    Description = QStringLiteral("A General AboutBox To Use In Any Application!");

    m_pnlImage = new QFrame(this);
    m_pnlImage->setObjectName(QStringLiteral("pnlImage"));
    m_pnlImage->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pnlImage->setFixedSize(129, 129);
    // A 4-pixel inset on each side fills the 129-pixel panel: 4 + 121 + 4.
    m_imageAbout = newLabel("imageAbout", m_pnlImage);
    m_imageAbout->setGeometry(4, 4, 121, 121);
    m_imageAbout->setAlignment(Qt::AlignCenter);
    // The pixmap is drawn for the label's device pixel ratio at construction: a ratio of 2.0 gives
    // 64 x 64 pixels, shown centred as 32 x 32.
    m_imageAbout->setPixmap(programPicture(m_imageAbout->devicePixelRatioF()));

    auto *rows = new QGridLayout;
    rows->setHorizontalSpacing(6);
    rows->setVerticalSpacing(2);
    rows->addWidget(newLabel("lblTitle1", this, QStringLiteral("Title:")), 0, 0);
    rows->addWidget(m_lblTitle = newLabel("lblTitle", this), 0, 1);
    rows->addWidget(newLabel("lblAuthor1", this, QStringLiteral("Author:")), 1, 0);
    rows->addWidget(m_lblAuthor = newLabel("lblAuthor", this), 1, 1);
    rows->addWidget(newLabel("lblCopyright1", this, QStringLiteral("(C)")), 2, 0);
    auto *copyright = new QHBoxLayout;
    // The year and the company are two labels; a space keeps them apart.
    copyright->setSpacing(6);
    copyright->addWidget(m_lblCopyright = newLabel("lblCopyright", this));
    copyright->addWidget(m_lblCompany = newLabel("lblCompany", this), 1);
    rows->addLayout(copyright, 2, 1);
    // The value column takes all the spare width, so long titles and company names get the room.
    rows->setColumnStretch(1, 1);

    m_grpAddress = new QGroupBox(QStringLiteral("Address"), this);
    m_grpAddress->setObjectName(QStringLiteral("grpAddress"));
    m_grpAddress->setMinimumSize(185, 81);
    auto *address = new QGridLayout(m_grpAddress);
    address->setVerticalSpacing(0);
    // The two street lines span both columns; city with state and country with postal code share
    // rows, with the right column right-aligned.
    address->addWidget(m_lblAddressStreet1 = newLabel("lblAddressStreet1", m_grpAddress), 0, 0, 1, 2);
    address->addWidget(m_lblAddressStreet2 = newLabel("lblAddressStreet2", m_grpAddress), 1, 0, 1, 2);
    address->addWidget(m_lblAddressCity = newLabel("lblAddressCity", m_grpAddress), 2, 0);
    address->addWidget(m_lblAddressState = newLabel("lblAddressState", m_grpAddress), 2, 1);
    address->addWidget(m_lblAddressCountry = newLabel("lblAddressCountry", m_grpAddress), 3, 0);
    address->addWidget(m_lblAddressPostalCode = newLabel("lblAddressPostalCode", m_grpAddress), 3, 1);
    m_lblAddressState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lblAddressPostalCode->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *right = new QVBoxLayout;
    right->addLayout(rows);
    right->addWidget(m_grpAddress, 1);
    auto *top = new QHBoxLayout;
    top->addWidget(m_pnlImage, 0, Qt::AlignTop);
    top->addLayout(right, 1);

    m_pnlDescription = new QFrame(this);
    m_pnlDescription->setObjectName(QStringLiteral("pnlDescription"));
    m_pnlDescription->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_memoDescription = new QPlainTextEdit(m_pnlDescription);
    m_memoDescription->setObjectName(QStringLiteral("memoDescription"));
    m_memoDescription->setReadOnly(true);
    m_memoDescription->setFrameStyle(QFrame::NoFrame);
    m_memoDescription->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_memoDescription->setFocusPolicy(Qt::NoFocus); // skipped by Tab, never holds a caret
    m_memoDescription->viewport()->setCursor(Qt::ArrowCursor);
    // With no text interaction the description cannot be selected or copied.
    m_memoDescription->setTextInteractionFlags(Qt::NoTextInteraction);
    // The base colour takes the window colour in every colour group, so the memo reads as part of
    // the dialog rather than as an edit field.
    QPalette palette = m_memoDescription->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
    m_memoDescription->setPalette(palette);
    // Mouse events reach the viewport, not the memo itself, so the filter is installed there.
    m_memoDescription->viewport()->installEventFilter(this);
    auto *description = new QVBoxLayout(m_pnlDescription);
    description->setContentsMargins(2, 2, 2, 2);
    description->addWidget(m_memoDescription);

    m_btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_btnOk->setDefault(true);
    connect(m_btnOk, &QPushButton::clicked, this, &TfrmVelAboutBox::btnOkClick);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_pnlDescription, 1);
    layout->addWidget(m_btnOk, 0, Qt::AlignHCenter);

    // Sizes the box for the placeholder text, so it has a proper size even before it is first
    // shown.
    fitDescription();
    m_btnOk->setFocus();
}

QLabel *TfrmVelAboutBox::newLabel(const char *name, QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPixmap TfrmVelAboutBox::programPicture(qreal devicePixelRatio)
{
    // A record with its label: drawn here, so the program carries no image
    // files; in device pixels, so it stays sharp on a scaled screen.
    QPixmap picture(QSize(32, 32) * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 20, 20), 1));
    painter.setBrush(QColor(40, 40, 48));
    // At a ratio of 1, the .5 offsets put the 1-pixel outlines on pixel centres, so antialiasing
    // does not spread them over two pixels.
    painter.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    painter.setPen(QPen(QColor(90, 90, 100), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(5.5, 5.5, 21, 21));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 60, 40));
    painter.drawEllipse(QRectF(10, 10, 12, 12));
    painter.setBrush(QColor(240, 240, 240));
    painter.drawEllipse(QRectF(14.5, 14.5, 3, 3));
    return picture;
}

void TfrmVelAboutBox::showEvent(QShowEvent *event)
{
    // Spontaneous shows, such as a restore by the window system, keep the contents and the
    // position as they are.
    if (!event->spontaneous()) {
        FormShow();
        // At the centre of the desktop each time.
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        m_btnOk->setFocus(Qt::OtherFocusReason);
    }
    // The base handler runs only after the contents, the size and the position are set.
    QDialog::showEvent(event);
}

void TfrmVelAboutBox::FormShow()
{
    setWindowTitle(QStringLiteral("About Box For ") + Title);
    m_lblTitle->setText(Title);
    m_lblAuthor->setText(Author);
    m_lblCopyright->setText(Copyright);
    m_lblCompany->setText(Company);
    m_lblAddressStreet1->setText(AddressStreet1);
    m_lblAddressStreet2->setText(AddressStreet2);
    m_lblAddressCity->setText(AddressCity);
    m_lblAddressState->setText(AddressState);
    m_lblAddressCountry->setText(AddressCountry);
    m_lblAddressPostalCode->setText(AddressPostalCode);
    // Clearing first leaves exactly one paragraph, since appendPlainText adds to whatever the memo
    // already holds.
    m_memoDescription->clear();
    m_memoDescription->appendPlainText(Description);
    // Description may have changed since the last fit, so the heights are measured again.
    fitDescription();
}

void TfrmVelAboutBox::fitDescription()
{
    // The designed width, or what this platform's fonts need; the height is
    // what the controls and the description's lines need, so no empty
    // description area stands below the text.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_memoDescription->setMinimumHeight(0);
    m_memoDescription->setMaximumHeight(QWIDGETSIZE_MAX);
    // At least 336 pixels wide; a wider hint from larger platform fonts wins.
    const int width = std::max(336, sizeHint().width());
    const QMargins outer = layout()->contentsMargins();
    const QMargins inner = m_pnlDescription->layout()->contentsMargins();
    // The width left for text inside both layouts' margins and both frames: with outer margins of
    // 9 on each side, inner ones of 2, a 1-pixel panel frame and the memo's frame of 0, 336 gives
    // 336 - 18 - 4 - 2 = 312.
    const int textWidth = width - outer.left() - outer.right() - inner.left() - inner.right() -
                          2 * m_pnlDescription->frameWidth() - 2 * m_memoDescription->frameWidth();
    // The lines as the memo breaks them: a document with its font and margin.
    QTextDocument text;
    text.setDefaultFont(m_memoDescription->font());
    text.setDocumentMargin(m_memoDescription->document()->documentMargin());
    text.setPlainText(Description);
    text.setTextWidth(textWidth);
    // The document height rounded up, plus the memo's frames and 2 pixels: 33.6 gives 34 + 0 + 2 =
    // 36.
    m_memoDescription->setFixedHeight(int(std::ceil(text.size().height())) + 2 * m_memoDescription->frameWidth() + 2);
    // The description panel is never narrower than 325 pixels.
    m_pnlDescription->setMinimumSize(325, 0);
    // Activates the layout now, so the size hint below already counts the memo's new height.
    layout()->activate();
    // The height is whatever the layout needs; the width is at least the one the text was wrapped
    // for.
    setFixedSize(sizeHint().expandedTo(QSize(width, 0)));
}

void TfrmVelAboutBox::btnOkClick()
{
    accept();
}

bool TfrmVelAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // Only presses and double-clicks count; the event is passed on to the base filter, not
    // swallowed.
    if (watched == m_memoDescription->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        memoDescriptionMouseDown();
    return QDialog::eventFilter(watched, event);
}

void TfrmVelAboutBox::memoDescriptionMouseDown()
{
    // Taking the focus back keeps Enter and Space on Ok after a click into the description.
    m_btnOk->setFocus(Qt::MouseFocusReason);
}
