/*
 * A modal prompt for a new name, laid out at a fixed size. The caller presets the text with
 * setNewName, runs the dialog and reads newName after it is accepted. Each show moves the window
 * to the centre of its screen and puts the focus back in the edit field.
 */
#include "dialogs/TfrmRename.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// CustomizeWindowHint with only WindowTitleHint keeps a title bar but drops its close, minimise
// and maximise buttons.
TfrmRename::TfrmRename(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_lblNewName(new QLabel(QStringLiteral("New Name:"), this)), m_edtNewName(new QLineEdit(this)),
      m_btnOK(new QPushButton(QStringLiteral("OK"), this)), m_btnCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("frmRename"));
    setWindowTitle(QStringLiteral("Rename"));
    setModal(true);
    m_lblNewName->setObjectName(QStringLiteral("lblNewName"));
    m_lblNewName->setBuddy(m_edtNewName);
    m_edtNewName->setObjectName(QStringLiteral("edtNewName"));
    // Room for about 40 average characters: with a 7-pixel average width the field is at least 280
    // pixels wide.
    m_edtNewName->setMinimumWidth(m_edtNewName->fontMetrics().averageCharWidth() * 40);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    m_btnOK->setAutoDefault(true);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Cancel never becomes the default when it has focus, so Enter still goes to OK, the default
    // button.
    m_btnCancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lblNewName);
    layout->addWidget(m_edtNewName);
    layout->addLayout(buttons);
    // The dialog takes the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(m_edtNewName, m_btnOK);
    setTabOrder(m_btnOK, m_btnCancel);
    m_edtNewName->setFocus();
}

QString TfrmRename::newName() const
{
    return m_edtNewName->text();
}

void TfrmRename::setNewName(const QString &name)
{
    m_edtNewName->setText(name);
    // The whole preset name is selected, so the first keystroke replaces it.
    m_edtNewName->selectAll();
}

void TfrmRename::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the screen, not on the window that opened it.
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Focus is set again on every show, since the constructor's setFocus runs before the window is
    // visible.
    m_edtNewName->setFocus(Qt::OtherFocusReason);
}
