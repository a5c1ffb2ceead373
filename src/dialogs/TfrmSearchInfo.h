#pragma once

#include "scan/TFindFiles.h"
#include "settings/SettingsLocation.h"
#include "widgets/DialogStore.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QFrame;
class QLabel;
class QPushButton;

// The "Searching..." window: owns one folder scan, shows the folder being
// searched and the running counts while it runs, and offers "Stop".
//
// Made for one search: the caller shows it, sets up FindFiles(), calls
// Execute() and reads the results. While it is shown no other window of the
// program takes input; the scan runs on a thread of its own, so this window
// repaints and "Stop" acts at once however slow the folders are.
class TfrmSearchInfo : public QDialog
{
    Q_OBJECT

public:
    // mainForm: the window this one is centred over each time it is shown.
    // bindStore binds the window's placement in the profile file (section
    // "TfrmSearchInfo" of location's profile file); without it nothing is kept.
    explicit TfrmSearchInfo(QWidget *mainForm, const DialogStoreFactory &bindStore = {},
                            const SettingsLocation &location = SettingsLocation::standard(), QWidget *parent = nullptr);
    // Records the placement.
    ~TfrmSearchInfo() override;

    TFindFiles &FindFiles() { return m_FindFiles; }

    // Runs the scan to its end (finished or stopped); this thread's events are
    // handled meanwhile. An error of the scan is thrown again here.
    void Execute();

    // The directories entered by the current run.
    int DirsSearchedCount() const { return m_DirsSearchedCount; }

    QLabel *stxtCurrentDir() const { return m_stxtCurrentDir; }
    QLabel *stxtDirsSearched() const { return m_stxtDirsSearched; }
    QLabel *stxtFilesFound() const { return m_stxtFilesFound; }
    QPushButton *btnStop() const { return m_btnStop; }

public slots:
    void btnStopClick();

protected:
    void showEvent(QShowEvent *event) override;
    // The window is closed by its caller only.
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

    virtual void FormShow();
    virtual void FindFilesBeforeExecute();
    // foundCount: the scan's found-file count when NewPath was entered.
    virtual void FindFilesNewPath(const QString &NewPath, int foundCount, std::atomic<bool> &Abort);
    virtual void FindFilesAfterExecute();

private:
    // Shows the current folder and the counters.
    void showCounters();

    QPointer<QWidget> m_mainForm;
    std::unique_ptr<DialogStore> m_FormPlacement;
    TFindFiles m_FindFiles;
    int m_DirsSearchedCount = 0;
    // What the texts show, or will show once the pending update has run.
    QString m_currentDir;
    int m_filesFound = 0;
    bool m_showPending = false;

    QFrame *m_pnlCurrent;
    QLabel *m_lblCurrentDirectory;
    QLabel *m_stxtCurrentDir;
    QFrame *m_pnlInfo;
    QLabel *m_lblDirsSearched;
    QLabel *m_stxtDirsSearched;
    QLabel *m_lblFilesFound;
    QLabel *m_stxtFilesFound;
    QPushButton *m_btnStop;
};
