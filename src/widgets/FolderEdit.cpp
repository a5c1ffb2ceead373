#include "widgets/FolderEdit.h"

#include <QDir>
#include <QFileDialog>

FolderEdit::FolderEdit(QWidget *parent) : BrowseEdit(parent) {}

QString FolderEdit::withTrailingSeparator(const QString &folder)
{
    QString native = QDir::toNativeSeparators(folder);
    if (!native.isEmpty() && !native.endsWith(QDir::separator()))
        native += QDir::separator();
    return native;
}

QString FolderEdit::chooseWithDialog(QWidget *parent, const QString &title, const QString &startDir)
{
    return QFileDialog::getExistingDirectory(parent, title, startDir);
}

void FolderEdit::browse()
{
    const QString start = text();
    const QString chosen = m_chooser ? m_chooser(this, m_title, start) : chooseWithDialog(this, m_title, start);
    if (chosen.isEmpty())
        return;
    // Records keep folders with their trailing separator, so a file name can follow directly.
    setText(withTrailingSeparator(chosen));
}
