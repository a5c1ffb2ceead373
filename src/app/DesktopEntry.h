#pragma once

#include <QIcon>
#include <QList>
#include <QString>

// How the desktop knows the program: the name of its menu entry
// ("<id>.desktop") and of its icon in the icon theme, and the icon itself,
// which the windows show too.
namespace DesktopEntry {

// "com.ostrafin.Marlisk".
QString id();
// The sizes the icon is drawn in, as installed in the hicolor theme.
QList<int> iconSizes();
// The application icon in each of those sizes, from the program's resources.
QIcon icon();

} // namespace DesktopEntry
