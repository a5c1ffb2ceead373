#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

// A folder box: a line of text with a browse button that opens a folder
// chooser. The chosen folder replaces the text, ending in its separator so
// that a file name can follow it directly. The chooser can be replaced in
// tests, so nothing blocks when no one is there to answer.
class FolderEdit : public QWidget
{
    Q_OBJECT

public:
    // Answers with the chosen folder, or an empty text when cancelled.
    using Chooser = std::function<QString(QWidget *parent, const QString &title, const QString &startDir)>;

    explicit FolderEdit(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *browseButton() const { return m_button; }

    void setDialogTitle(const QString &title) { m_title = title; }
    QString dialogTitle() const { return m_title; }

    // Replaces the real folder chooser; an empty chooser brings the real one back.
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }

    // The folder in native separators, ending in a separator.
    static QString withTrailingSeparator(const QString &folder);
    // The real chooser: a modal folder dialog.
    static QString chooseWithDialog(QWidget *parent, const QString &title, const QString &startDir);

signals:
    void textChanged(const QString &text);

public slots:
    void browse();

private:
    QLineEdit *m_edit;
    QToolButton *m_button;
    QString m_title;
    Chooser m_chooser;
};
