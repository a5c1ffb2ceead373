#pragma once

#include "widgets/BrowseEdit.h"
#include <QString>

#include <QWidget>
#include <functional>

// A folder box: a line of text with a browse button that opens a folder
// chooser. The chosen folder replaces the text, ending in its separator so
// that a file name can follow it directly. The chooser can be replaced in
// tests, so nothing blocks when no one is there to answer.
class FolderEdit : public BrowseEdit
{
    Q_OBJECT

public:
    // Answers with the chosen folder, or an empty text when cancelled.
    using Chooser = std::function<QString(QWidget *parent, const QString &title, const QString &startDir)>;

    explicit FolderEdit(QWidget *parent = nullptr);

    void setDialogTitle(const QString &title) { m_title = title; }

    // Replaces the real folder chooser; an empty chooser brings the real one back.
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }

    // The folder in native separators, ending in a separator.
    static QString withTrailingSeparator(const QString &folder);
    // The real chooser: a modal folder dialog.
    static QString chooseWithDialog(QWidget *parent, const QString &title, const QString &startDir);

public slots:
    void browse() override;

private:
    QString m_title;
    Chooser m_chooser;
};
