#include "widgets/BrowseEdit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>

BrowseEdit::BrowseEdit(QWidget *parent) : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    m_edit->setObjectName(QStringLiteral("edit"));
    m_button->setObjectName(QStringLiteral("browse"));
    m_button->setText(QStringLiteral("..."));
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setAccessibleName(QStringLiteral("Browse"));
    setFocusProxy(m_edit);
    // The button takes no focus; from the keyboard F4 (or Alt+Down) in the
    // text browses, as it opens a drop-down list elsewhere.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_F4), QKeySequence(Qt::ALT | Qt::Key_Down)}) {
        auto *browseKey = new QShortcut(key, m_edit, nullptr, nullptr, Qt::WidgetShortcut);
        connect(browseKey, &QShortcut::activated, this, &BrowseEdit::browse);
    }

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);

    connect(m_edit, &QLineEdit::textChanged, this, &BrowseEdit::textChanged);
    connect(m_button, &QToolButton::clicked, this, &BrowseEdit::browse);
}

QString BrowseEdit::text() const
{
    return m_edit->text();
}

void BrowseEdit::setText(const QString &text)
{
    m_edit->setText(text);
}
