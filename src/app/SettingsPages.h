#pragma once

#include "options/BladeOptionSet.h"
#include "options/EncodeQuality.h"

#include <QList>
#include <QPair>
#include <QWidget>

namespace EncodeOptionTable {
struct BladeBox;
}

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QHBoxLayout;
class QLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;

// The settings area of the main window: the page control pgctrlSettings with
// the "Blade" page, and the "DLL Info" group below the pages. The check boxes
// of the "Blade" page give the option set of every encode (BladeOptions),
// which the page sends out whenever a box changes; the main window's settings
// store finds every box by its objectName.
//
// Below the two groups of the "Blade" page, "Encode At Once" (spnedtEncodeAtOnce)
// says how many tracks encode at the same time: 1 up to twice the processor
// cores, one per core at first. It is stored with the other settings as
// "spnedtEncodeAtOnce.Value" (the registry value spnedtEncodeAtOnce_Value).
//
// The "Quality" group of the "Blade" page (grpbxQuality) chooses how every
// encode spends its bits (Quality): a constant bit rate, each track at the bit
// rate of the details panel (the default, the encode as it always was), a
// variable bit rate at a quality (-V 0 to 9.9, the lame command's scale) or an
// average bit rate; and whether each track's ReplayGain is measured and
// tagged. Stored as MainSettings' quality entries.
//
// A "System" page goes in front of the "Blade" page (insertTab at 0) and a
// "BladeEnc" box goes in front of "DLL Info" in belowPages(); the "Blade"
// page stays the one shown first (showBladePage()).
class SettingsPages : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsPages(QWidget *parent = nullptr);

    // The encoder options of the checked boxes; boxes without an option add nothing.
    BladeOptionSet BladeOptions() const;
    // "Delete Permanently (No Trash)": inputs are deleted at once rather than
    // moved to the Trash. Its changes come with bladeOptionsChanged.
    bool DeletePermanently() const;
    // The value of "Encode At Once".
    int EncodeAtOnce() const;
    // "Name Pattern": how a track whose MP3 name is empty is named from its
    // tags ("{artist}/{album}/{track:02} - {title}"); empty for none.
    QString NamePattern() const;
    // The choice of the "Quality" group.
    EncodeQuality Quality() const;

    // Makes the "Blade" page the page shown.
    void showBladePage();

signals:
    // A box of the "Blade" page changed, by the user or by a settings restore.
    void bladeOptionsChanged(BladeOptionSet options);
    // "Encode At Once" changed.
    void encodeAtOnceChanged(int count);
    // A control of the "Quality" group changed, by the user or by a settings restore.
    void qualityChanged(const EncodeQuality &quality);

public:
    QTabWidget *pgctrlSettings() const { return m_pgctrlSettings; }
    QWidget *tbshtBlade() const { return m_tbshtBlade; }
    QHBoxLayout *belowPages() const { return m_belowPages; }

    QGroupBox *grpBladeOpts() const { return m_grpBladeOpts; }
    QGroupBox *grpbxBladeFlags() const { return m_grpbxBladeFlags; }
    QCheckBox *chbxUseDLL() const { return m_chbxUseDLL; }
    QLabel *lblEncodeAtOnce() const { return m_lblEncodeAtOnce; }
    QSpinBox *spnedtEncodeAtOnce() const { return m_spnedtEncodeAtOnce; }
    QGroupBox *grpbxQuality() const { return m_grpbxQuality; }
    QComboBox *cbxQualityMode() const { return m_cbxQualityMode; }
    QDoubleSpinBox *spnedtVbrQuality() const { return m_spnedtVbrQuality; }
    QSpinBox *spnedtAbrBitRate() const { return m_spnedtAbrBitRate; }
    QCheckBox *cbxReplayGain() const { return m_cbxReplayGain; }

    QGroupBox *grpbxDLLInfo() const { return m_grpbxDLLInfo; }
    QLabel *lblDLLVer() const { return m_lblDLLVer; }
    QLabel *stxtDLLVersion() const { return m_stxtDLLVersion; }

private:
    void createBladePage();
    void createQualityGroup(QLayout *page);
    void createDLLInfo();

    QTabWidget *m_pgctrlSettings = nullptr;
    QWidget *m_tbshtBlade = nullptr;
    QHBoxLayout *m_belowPages = nullptr;

    QGroupBox *m_grpBladeOpts = nullptr;
    QGroupBox *m_grpbxBladeFlags = nullptr;
    // The boxes of the option table, in its order.
    QList<QPair<const EncodeOptionTable::BladeBox *, QCheckBox *>> m_bladeBoxes;
    QCheckBox *m_chbxUseDLL = nullptr;
    QLabel *m_lblEncodeAtOnce = nullptr;
    QSpinBox *m_spnedtEncodeAtOnce = nullptr;
    QLabel *m_lblNamePattern = nullptr;
    QLineEdit *m_edtNamePattern = nullptr;
    QGroupBox *m_grpbxQuality = nullptr;
    QComboBox *m_cbxQualityMode = nullptr;
    QDoubleSpinBox *m_spnedtVbrQuality = nullptr;
    QSpinBox *m_spnedtAbrBitRate = nullptr;
    QCheckBox *m_cbxReplayGain = nullptr;

    QGroupBox *m_grpbxDLLInfo = nullptr;
    QLabel *m_lblDLLVer = nullptr;
    QLabel *m_stxtDLLVersion = nullptr;
};
