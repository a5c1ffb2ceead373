#include "widgets/DialogHost.h"

#include <QDialog>

int DialogHost::exec(QDialog *dialog)
{
    return dialog->exec();
}
