#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

// "Preview Run": what a run would do with each track, one line each, before
// Start Encoding: the MP3 each gets and whether it is encoded, replaces or is
// renamed, or is skipped or fails and why.
class RunPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    RunPreviewDialog(const QStringList &lines, QWidget *parent = nullptr);
    QPlainTextEdit *lines() const { return m_lines; }

private:
    QPlainTextEdit *m_lines;
};
