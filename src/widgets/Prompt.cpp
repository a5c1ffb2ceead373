#include "widgets/Prompt.h"

#include <QMessageBox>

bool MessageBoxPrompt::askYesNo(const QString &text, const QString &caption)
{
    return QMessageBox::question(m_parent, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

Prompt::Answer MessageBoxPrompt::askYesNoCancel(const QString &text, const QString &caption)
{
    switch (QMessageBox::question(m_parent, caption, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                  QMessageBox::Yes)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

void MessageBoxPrompt::showError(const QString &text)
{
    QMessageBox::critical(m_parent, m_errorCaption, text);
}
