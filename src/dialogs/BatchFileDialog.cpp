#include "dialogs/BatchFileDialog.h"

#include "dialogs/FileDialogColumns.h"

BatchFileDialog::BatchFileDialog(Purpose purpose, QWidget *parent) : QFileDialog(parent)
{
    const bool save = purpose == Purpose::Save;
    setObjectName(save ? QStringLiteral("SaveDialog") : QStringLiteral("OpenDialog"));
    setNameFilters(batchNameFilters());
    setFilter(filter() & ~QDir::CaseSensitive);
    setSizeGripEnabled(true);
    if (save) {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setDefaultSuffix(QStringLiteral("mkb"));
        setOption(QFileDialog::DontConfirmOverwrite, false);
    } else {
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(QFileDialog::ExistingFile);
    }
    fitFileDialogColumns(this);
}

QStringList BatchFileDialog::batchNameFilters()
{
    // "All Files" is "*": Qt's "*.*" would hide names without a dot.
    return {QStringLiteral("Marlisk Bacth (*.mkb)"), QStringLiteral("All Files (*)")};
}
