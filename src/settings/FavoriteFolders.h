#pragma once

#include "settings/SettingsFile.h"
#include "settings/SettingsLocation.h"

#include <QStringList>

#include <optional>

// The folders of the add-files dialog: its favourites, at most ten, the
// newest first (a folder added again moves to the top), and the folder files
// were last added from, where the dialog opens next.
//
// Kept in a store once bound to one (keepIn): key "\Software\Marlisk",
// sub-key "openMusicFiles", values "LastFolder" and "Favorite_0" (the newest)
// to "Favorite_9". Unbound, they last while the program runs.
class FavoriteFolders
{
public:
    static constexpr int MaxCount = 10;

    const QStringList &folders() const { return m_folders; }
    bool isEmpty() const { return m_folders.isEmpty(); }
    // The newest favourite; empty when there is none.
    QString first() const { return m_folders.value(0); }
    void add(const QString &folder);

    // The folder files were last added from; empty before the first.
    const QString &lastFolder() const { return m_lastFolder; }
    void setLastFolder(const QString &folder);
    // Where the dialog opens: the last folder, or else the newest favourite,
    // whichever is first still a folder; empty when neither is.
    QString openingFolder() const;

    // The store of the program's settings at location.
    static SettingsFile store(const SettingsLocation &location);
    // Takes the folders kept in the store and keeps them there from now on.
    // Reading never fails: a store without them gives none.
    void keepIn(const SettingsFile &store);
    // Writes the folders to the store bound; nothing when none is. Throws
    // std::runtime_error "Unable to write to <store>" when it cannot be written.
    void save() const;

    static inline const QString Key = QStringLiteral("\\Software\\Marlisk");
    static inline const QString Section = QStringLiteral("openMusicFiles");

private:
    QStringList m_folders;
    QString m_lastFolder;
    std::optional<SettingsFile> m_store;
};
