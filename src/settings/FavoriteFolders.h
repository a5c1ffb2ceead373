#pragma once

#include <QStringList>

// The favourite folders of the add-files dialog: at most ten, the newest
// first; a folder added again moves to the top. They last while the program
// runs and are never stored.
class FavoriteFolders
{
public:
    static constexpr int MaxCount = 10;

    const QStringList &folders() const { return m_folders; }
    bool isEmpty() const { return m_folders.isEmpty(); }
    // The folder the dialog opens in; empty when there is none.
    QString first() const { return m_folders.value(0); }
    void add(const QString &folder);

private:
    QStringList m_folders;
};
