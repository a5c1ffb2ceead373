#include "dialogs/RunPreviewDialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

RunPreviewDialog::RunPreviewDialog(const QStringList &lines, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RunPreviewDialog"));
    setWindowTitle(QStringLiteral("Preview Run"));
    auto *layout = new QVBoxLayout(this);
    m_lines = new QPlainTextEdit(this);
    m_lines->setObjectName(QStringLiteral("memoPreview"));
    m_lines->setReadOnly(true);
    m_lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_lines->setAccessibleName(QStringLiteral("What the run would do"));
    m_lines->setPlainText(lines.isEmpty() ? QStringLiteral("No tracks to encode.") : lines.join(QLatin1Char('\n')));
    layout->addWidget(m_lines);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 360);
}
