#pragma once

#include "widgets/DialogHost.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <functional>

// Answers the window's modal dialogs from a queue instead of running them.
// Each answer gets the dialog the window built (a QFileDialog, a TfrmRename,
// ...), may fill it in, and gives QDialog::Accepted or Rejected. Every dialog
// shown is recorded by its objectName; a dialog with no answer left is
// rejected and counted as unexpected.
class ScriptedDialogHost : public DialogHost
{
public:
    using Answer = std::function<int(QDialog *dialog)>;

    void enqueue(Answer answer) { m_answers.append(std::move(answer)); }
    void reject()
    {
        enqueue([](QDialog *) { return int(QDialog::Rejected); });
    }

    int exec(QDialog *dialog) override
    {
        shown.append(dialog->objectName());
        classes.append(QString::fromLatin1(dialog->metaObject()->className()));
        if (m_answers.isEmpty()) {
            ++unexpectedDialogs;
            return QDialog::Rejected;
        }
        return m_answers.takeFirst()(dialog);
    }

    int answersLeft() const { return int(m_answers.size()); }

    // Chooses files in a file dialog the way the user does: all from one
    // folder, typed into its name box ("a.wav" "b.wav" for several).
    static Answer chooseFiles(const QStringList &paths)
    {
        return [paths](QDialog *dialog) {
            auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
            if (!fileDialog || paths.isEmpty())
                return int(QDialog::Rejected);
            fileDialog->setDirectory(QFileInfo(paths.first()).absolutePath());
            if (paths.size() == 1) {
                fileDialog->selectFile(QFileInfo(paths.first()).fileName());
            } else {
                QStringList quoted;
                for (const QString &path : paths)
                    quoted << QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"');
                fileDialog->selectFile(quoted.join(QLatin1Char(' ')));
            }
            return int(QDialog::Accepted);
        };
    }
    static Answer chooseFile(const QString &path) { return chooseFiles({path}); }

    QStringList shown;
    QStringList classes;
    int unexpectedDialogs = 0;

private:
    QList<Answer> m_answers;
};
