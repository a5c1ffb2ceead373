#include "widgets/FileNameEdit.h"

#include <QDir>
#include <QFileDialog>

FileNameEdit::FileNameEdit(DialogKind kind, QWidget *parent) : BrowseEdit(parent), m_kind(kind) {}

void FileNameEdit::setFilter(const QString &pipeFilter)
{
    m_filter = qtFilter(pipeFilter);
}

QString FileNameEdit::qtFilter(const QString &pipeFilter)
{
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        // A pattern list is ";"-separated in the pipe form and blank-separated in Qt's.
        const QString patterns =
            i + 1 < parts.size() ? parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '))
                                 : QString();
        if (patterns.isEmpty() || description.contains(QLatin1Char('(') + patterns + QLatin1Char(')')))
            filters << description;
        else
            filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

FileNameEdit::Request FileNameEdit::request() const
{
    const QString current = text();

    Request request;
    request.kind = m_kind;
    request.title = m_title;
    request.filter = m_filter;
    request.defaultSuffix = m_defaultSuffix;
    if (QDir::isAbsolutePath(current) || m_initialDir.isEmpty())
        request.startPath = current;
    else if (current.isEmpty())
        request.startPath = m_initialDir;
    else
        request.startPath = QDir(m_initialDir).filePath(current);
    return request;
}

void FileNameEdit::prepareDialog(QFileDialog &dialog, const Request &request)
{
    if (!request.title.isEmpty())
        dialog.setWindowTitle(request.title);
    if (request.kind == DialogKind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Picking a file that is there already asks before it is overwritten.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // Qt's dialogs have no read-only check box, so there is none to hide.
    if (!request.filter.isEmpty())
        dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
}

QString FileNameEdit::chooseWithDialog(QWidget *parent, const Request &request)
{
    // The start path may name a file; the dialog then opens its folder with it selected.
    QFileDialog dialog(parent, request.title, request.startPath);
    prepareDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void FileNameEdit::browse()
{
    const Request req = request();
    const QString chosen = m_chooser ? m_chooser(this, req) : chooseWithDialog(this, req);
    if (chosen.isEmpty())
        return;
    if (m_pickHandler)
        m_pickHandler(QDir::toNativeSeparators(chosen));
    else
        setText(QDir::toNativeSeparators(chosen));
}
