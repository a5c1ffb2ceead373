#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;

// "Preview Run": what a run would do with each track, one line each, before
// Start Encoding: the MP3 each gets and whether it is encoded, replaces or is
// renamed, or is skipped or fails and why; above them the counts, as the
// command line's dry run sums itself up. It opens wide enough for its lines
// where the screen allows.
class RunPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    RunPreviewDialog(const QStringList &lines, QWidget *parent = nullptr);
    QPlainTextEdit *lines() const { return m_lines; }
    // "3 would be encoded, 1 skipped, 1 would fail".
    QLabel *summary() const { return m_summary; }

    // The counts of lines that begin "encode:", "replace:" or "rename:",
    // "skip:" and "fail:", as the summary says them.
    static QString summaryOf(const QStringList &lines);

private:
    QLabel *m_summary;
    QPlainTextEdit *m_lines;
};
