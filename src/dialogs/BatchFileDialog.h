#pragma once

#include <QFileDialog>

// The dialogs for batch files: OpenDialog (an existing file) and SaveDialog
// (any name, ".mkb" added when none is given, asking before it replaces a
// file). Both offer "Marlisk Bacth (*.mkb)" and "All Files (*)", match names
// whatever their letter case, and open large enough to show their columns.
class BatchFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    enum class Purpose
    {
        Open,
        Save
    };

    explicit BatchFileDialog(Purpose purpose, QWidget *parent = nullptr);

    static QStringList batchNameFilters();
};
