#pragma once

#include <QFileDialog>

class DialogHost;
class FavoriteFolders;
class QComboBox;
class QToolButton;

// The add-files dialog `openMusicFiles`: several existing audio files, with a
// row of favourite folders above the file list. It is Qt's own dialog rather
// than the desktop's, since the favourites row lives inside it.
class MusicFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    MusicFileDialog(FavoriteFolders *favorites, QWidget *parent = nullptr);

    QComboBox *favoritesBox() const { return m_cbxFavorites; }
    QToolButton *addFavoriteButton() const { return m_btnAddFavorite; }

    // The filters in Qt's form. Qt matches patterns literally, so the AIFF
    // entry also lists "*.aif" (which "*.aif?" does not match here) and "All
    // Files" is "*" (since "*.*" would hide names without a dot).
    static QStringList musicNameFilters();

private slots:
    void favoriteChosen(int index);
    void addCurrentFolder();

private:
    void fillFavorites();

    FavoriteFolders *m_favorites;
    QComboBox *m_cbxFavorites = nullptr;
    QToolButton *m_btnAddFavorite = nullptr;

public:
    // "Add Folder...": a folder chooser shown through dialogs, starting in
    // start; the folder in native separators, or empty when cancelled.
    static QString chooseFolder(DialogHost *dialogs, QWidget *parent, const QString &start);
};
