#pragma once

#include "settings/FormStorage.h"
#include "settings/SettingsLocation.h"

#include <QList>
#include <QString>

// The Locate Audio Files dialog's options: key "\Software\Marlisk", sub-key
// "FindFiles". Its check boxes (the three of old, then the FLAC and Ogg/Opus
// types) and the folder selected in the tree are kept; of the placement the
// position and size are restored (the position then replaced by the dialog's
// centring; the size is kept as the user made it).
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
