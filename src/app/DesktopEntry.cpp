#include "app/DesktopEntry.h"

namespace DesktopEntry {

QString id()
{
    return QStringLiteral("com.ostrafin.Marlisk");
}

QList<int> iconSizes()
{
    return {16, 22, 24, 32, 48, 64, 128, 256};
}

QIcon icon()
{
    QIcon icon;
    for (int size : iconSizes())
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(id()), QSize(size, size));
    return icon;
}

} // namespace DesktopEntry
