#include "widgets/Prompt.h"

#include <QMessageBox>

bool MessageBoxPrompt::askYesNo(const QString &text, const QString &caption)
{
    return QMessageBox::question(m_parent, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

void MessageBoxPrompt::showError(const QString &text)
{
    QMessageBox::critical(m_parent, m_errorCaption, text);
}
