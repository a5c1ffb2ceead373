#pragma once

#include "settings/FormStorage.h"
#include "settings/SettingsLocation.h"

#include <QList>
#include <QString>

// The Locate Audio Files dialog's options: key "\Software\Marlisk", sub-key
// "FindFiles". The three check boxes and the folder selected in the tree are
// kept; of the placement only the position is restored (and then replaced by
// the dialog's centring).
namespace FindFilesStore {

inline const QString Key = QStringLiteral("\\Software\\Marlisk");
inline const QString Section = QStringLiteral("FindFiles");

struct Entry
{
    QString entry; // control name, dot, property name
    StoredProperty::Kind kind;
};

// The stored properties in the order they are restored and saved.
const QList<Entry> &storedEntries();

// The store, without its properties bound to controls yet.
FormStorage formStorage(const SettingsLocation &location);

} // namespace FindFilesStore
