#pragma once

#include "settings/SettingsLocation.h"
#include "widgets/DialogStore.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class FolderTreeModel;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeView;

// The Locate Audio Files dialog: the user picks a folder, the file types and
// whether to search below it, runs searches (each with a "Searching..."
// window), checks the files found, and accepts them. Made anew for each
// showing; the caller reads AcceptedFiles() after it closed.
class TfrmLocateFiles : public QDialog
{
    Q_OBJECT

public:
    // mainForm: the window this one and its "Searching..." windows are centred
    // over. bindStore binds the dialog's options (the "FindFiles" store) and
    // the "Searching..." windows' placement (the profile file) in location;
    // without it nothing is remembered.
    explicit TfrmLocateFiles(QWidget *mainForm, const DialogStoreFactory &bindStore = {},
                             const SettingsLocation &location = SettingsLocation::standard(),
                             QWidget *parent = nullptr);
    ~TfrmLocateFiles() override;

    // The paths of the checked entries, first to last, once "Accept Selected
    // Files" closed the dialog; empty otherwise.
    const QStringList &AcceptedFiles() const { return m_AcceptedFiles; }

    // The folder selected in the folder tree; empty when none is. The dialog
    // opens with the remembered folder selected, or the home folder.
    QString searchDirectory() const;
    // Selects a folder in the tree and shows it; a path that is not an
    // existing folder selects nothing and leaves the tree as it is.
    bool setSearchDirectory(const QString &path);

    QCheckBox *chbxSearchWAV() const { return m_chbxSearchWAV; }
    QCheckBox *chbxSearchAIFF() const { return m_chbxSearchAIFF; }
    QCheckBox *chbxSearchFLAC() const { return m_chbxSearchFLAC; }
    QCheckBox *chbxSearchOgg() const { return m_chbxSearchOgg; }
    QCheckBox *chbxRecursiveSearch() const { return m_chbxRecursiveSearch; }
    QLabel *stxtFilesFound() const { return m_stxtFilesFound; }
    QLabel *stxtDirsSearched() const { return m_stxtDirsSearched; }
    QTreeView *systvSearchDirs() const { return m_systvSearchDirs; }
    QListWidget *chlstbxFoundFiles() const { return m_chlstbxFoundFiles; }
    QPushButton *btnStartSearch() const { return m_btnStartSearch; }
    QPushButton *btnAcceptSelectedFiles() const { return m_btnAcceptSelectedFiles; }
    QPushButton *btnClearList() const { return m_btnClearList; }
    QPushButton *btnCancel() const { return m_btnCancel; }

public slots:
    void btnStartSearchClick();
    void btnClearListClick();
    void btnAcceptSelectedFilesClick();
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    virtual void FormShow();

private:
    // Opens the tree down to a folder and scrolls to it, selecting nothing.
    void revealFolder(const QString &path);

    QPointer<QWidget> m_mainForm;
    DialogStoreFactory m_bindStore;
    SettingsLocation m_location;
    std::unique_ptr<DialogStore> m_FormStorage;
    QStringList m_AcceptedFiles;

    QGroupBox *m_grpbxFilesTypeSearch;
    QCheckBox *m_chbxSearchWAV;
    QCheckBox *m_chbxSearchAIFF;
    QCheckBox *m_chbxSearchFLAC;
    QCheckBox *m_chbxSearchOgg;
    QGroupBox *m_grbxOptions;
    QCheckBox *m_chbxRecursiveSearch;
    QGroupBox *m_grpbxSearchInfo;
    QLabel *m_lblFilesFound;
    QLabel *m_stxtFilesFound;
    QLabel *m_lblDirectories;
    QLabel *m_stxtDirsSearched;
    FolderTreeModel *m_folders;
    QTreeView *m_systvSearchDirs;
    QListWidget *m_chlstbxFoundFiles;
    QPushButton *m_btnStartSearch;
    QPushButton *m_btnAcceptSelectedFiles;
    QPushButton *m_btnClearList;
    QPushButton *m_btnCancel;
};
