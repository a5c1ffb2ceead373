#pragma once

#include "options/EncodeChoices.h"

#include <QList>
#include <QPair>
#include <QWidget>

namespace EncodeOptionTable {
struct Setting;
}

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;

// The settings area of the main window: the page control pgctrlSettings with
// the "Blade" and "Run" pages, and the "DLL Info" group below the pages. Every
// control of the pages is a row of the option table (EncodeOptionTable),
// made from it and named by it, so the main window's settings store finds
// each by its objectName. Together they give the choices of every run
// (choices()), which the pages send out whenever a control changes.
//
// The "Blade" page holds the "Options" and "Flags" boxes and the "Quality"
// group (how every encode spends its bits, and ReplayGain). The "Run" page
// holds what a run does as a whole: "Encode At Once", the output folder, the
// name pattern, what becomes of an existing MP3, and covers from folders.
//
// A "System" page goes in front of the others (insertTab at 0) and a
// "BladeEnc" box goes in front of "DLL Info" in belowPages(); the "Blade"
// page stays the one shown first (showBladePage()).
class SettingsPages : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsPages(QWidget *parent = nullptr);

    // What the controls say, over the table's defaults (the bit rate is each
    // track's own, from the details panel).
    EncodeChoices choices() const;

    // Makes the "Blade" page the page shown.
    void showBladePage();

signals:
    // A control changed, by the user or by a settings restore.
    void choicesChanged(const EncodeChoices &choices);

public:
    QTabWidget *pgctrlSettings() const { return m_pgctrlSettings; }
    QWidget *tbshtBlade() const { return m_tbshtBlade; }
    QWidget *tbshtRun() const { return m_tbshtRun; }
    QBoxLayout *belowPages() const { return m_belowPages; }

    QGroupBox *grpBladeOpts() const { return m_grpBladeOpts; }
    QGroupBox *grpbxBladeFlags() const { return m_grpbxBladeFlags; }
    QGroupBox *grpbxQuality() const { return m_grpbxQuality; }
    QCheckBox *chbxUseDLL() const;
    // The control of a row of the option table, by its name.
    QWidget *control(const char *name) const;

    QGroupBox *grpbxDLLInfo() const { return m_grpbxDLLInfo; }
    QLabel *lblDLLVer() const { return m_lblDLLVer; }
    QLabel *stxtDLLVersion() const { return m_stxtDLLVersion; }

private:
    void createBladePage();
    void createRunPage();
    void createDLLInfo();
    // The control of a row, its caption beside it in a form.
    QWidget *addControl(const EncodeOptionTable::Setting &setting, QWidget *parent, QFormLayout *form);
    void enableQualityControls();

    QTabWidget *m_pgctrlSettings = nullptr;
    QWidget *m_tbshtBlade = nullptr;
    QWidget *m_tbshtRun = nullptr;
    QBoxLayout *m_belowPages = nullptr;

    QGroupBox *m_grpBladeOpts = nullptr;
    QGroupBox *m_grpbxBladeFlags = nullptr;
    QGroupBox *m_grpbxQuality = nullptr;
    // The rows of the option table with their controls, in the table's order.
    QList<QPair<const EncodeOptionTable::Setting *, QWidget *>> m_controls;

    QGroupBox *m_grpbxDLLInfo = nullptr;
    QLabel *m_lblDLLVer = nullptr;
    QLabel *m_stxtDLLVersion = nullptr;
};
