#pragma once

#include "settings/SettingsLocation.h"
#include "widgets/WindowStorage.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

// Short usage notes in a small modeless window that stays on top, with a
// "Show At Startup" box. The setting is read when the window is created
// (true unless a stored 0 says otherwise) and written at each click of the
// box. "Done" closes (hides) the window. Where it was on screen is kept in
// the profile file's section "TfrmQuickInfo"; the first time it comes up at
// the centre of the desktop.
class TfrmQuickInfo : public QDialog
{
    Q_OBJECT

public:
    // The notes: eight lines, leading blanks and all.
    static const QString NotesText;

    explicit TfrmQuickInfo(const SettingsLocation &location, WindowStorage::ErrorReporter reportError = {},
                           QWidget *parent = nullptr);
    ~TfrmQuickInfo() override;

    bool ShowAtStartup() const { return m_showAtStartup; }

    QLabel *Label1() const { return m_Label1; }
    QPushButton *btnDone() const { return m_btnDone; }
    QCheckBox *chbxShowAtStartup() const { return m_chbxShowAtStartup; }

public slots:
    void chbxShowAtStartupClick();
    void btnDoneClick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    virtual void FormShow();

private:
    SettingsLocation m_location;
    bool m_showAtStartup;
    WindowStorage m_FormPlacement;
    QFrame *m_pnlInfo;
    QLabel *m_Label1;
    QPushButton *m_btnDone;
    QCheckBox *m_chbxShowAtStartup;
};
