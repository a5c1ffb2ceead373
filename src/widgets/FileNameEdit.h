#pragma once

#include "widgets/BrowseEdit.h"
#include <QString>

#include <QWidget>
#include <functional>

class QFileDialog;

// A file-name box: a line of text with a browse button beside it. The button
// opens an open or save dialog; the chosen file's full path goes to the pick
// handler, or replaces the text when there is none. The dialog goes through a chooser
// that tests can replace, so nothing blocks when no one is there to answer.
class FileNameEdit : public BrowseEdit
{
    Q_OBJECT

public:
    enum class DialogKind
    {
        Open,
        Save
    };

    // What the browse button asks the chooser for.
    struct Request
    {
        DialogKind kind = DialogKind::Open;
        QString title;
        QString startPath; // the file or folder the dialog starts at
        QString filter;    // Qt's form: "WAV files (*.wav);;AIFF Files (*.aif)"
        QString defaultSuffix;
    };
    // Answers a request with the chosen path, or an empty text when cancelled.
    using Chooser = std::function<QString(QWidget *parent, const Request &request)>;

    explicit FileNameEdit(DialogKind kind = DialogKind::Open, QWidget *parent = nullptr);

    // Takes the filter as "Description|*.ext|Description|*.ext" pairs.
    void setFilter(const QString &pipeFilter);
    QString filter() const { return m_filter; } // Qt's form
    void setDefaultSuffix(const QString &suffix) { m_defaultSuffix = suffix; }
    QString defaultSuffix() const { return m_defaultSuffix; }
    void setDialogTitle(const QString &title) { m_title = title; }
    // Where the dialog starts when the text is a bare file name.
    void setInitialDir(const QString &dir) { m_initialDir = dir; }

    // Replaces the real dialog; an empty chooser brings the real one back.
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }
    // Takes a picked path instead of the box (e.g. to share it out between a
    // name box and a folder box); without one the box shows the whole path.
    using PickHandler = std::function<void(const QString &path)>;
    void setPickHandler(PickHandler handler) { m_pickHandler = std::move(handler); }
    // The request the browse button makes now.
    Request request() const;

    // "A|a|B|b" pairs to Qt's "A (a);;B (b)"; a description that already
    // names its pattern in brackets is kept as it is.
    static QString qtFilter(const QString &pipeFilter);
    // Sets a file dialog up for a request: accept mode, overwrite question,
    // filters and default suffix.
    static void prepareDialog(QFileDialog &dialog, const Request &request);
    // The real chooser: a modal file dialog.
    static QString chooseWithDialog(QWidget *parent, const Request &request);

public slots:
    void browse() override;

private:
    DialogKind m_kind;
    QString m_filter;
    QString m_defaultSuffix;
    QString m_title;
    QString m_initialDir;
    Chooser m_chooser;
    PickHandler m_pickHandler;
};
