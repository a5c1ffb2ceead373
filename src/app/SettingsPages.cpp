#include "app/SettingsPages.h"

#include "options/EncodeOptionTable.h"
#include "queue/QueueDriver.h"
#include "widgets/Hint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QCheckBox *newCheckBox(QGroupBox *group, const char *name, const char *caption, const char *hint, bool checked,
                       bool enabled)
{
    auto *box = new QCheckBox(QString::fromLatin1(caption), group);
    box->setObjectName(QString::fromLatin1(name));
    setHint(box, QString::fromLatin1(hint));
    box->setChecked(checked);
    box->setEnabled(enabled);
    group->layout()->addWidget(box);
    return box;
}

QGroupBox *newGroup(QWidget *parent, const char *name, const char *caption)
{
    auto *group = new QGroupBox(QString::fromLatin1(caption), parent);
    group->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(group);
    layout->setSpacing(2);
    return group;
}

} // namespace

SettingsPages::SettingsPages(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingsPages"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_pgctrlSettings = new QTabWidget(this);
    m_pgctrlSettings->setObjectName(QStringLiteral("pgctrlSettings"));
    layout->addWidget(m_pgctrlSettings);
    createBladePage();

    m_belowPages = new QHBoxLayout;
    layout->addLayout(m_belowPages);
    createDLLInfo();

    showBladePage();
}

void SettingsPages::createBladePage()
{
    m_tbshtBlade = new QWidget;
    m_tbshtBlade->setObjectName(QStringLiteral("tbshtBlade"));
    const QString hint = QStringLiteral("Settings For BladeEnc");
    setHint(m_tbshtBlade, hint);
    const int index = m_pgctrlSettings->addTab(m_tbshtBlade, QStringLiteral("Blade"));
    m_pgctrlSettings->setTabToolTip(index, Hint::split(hint).shortPart);

    auto *page = new QVBoxLayout(m_tbshtBlade);
    auto *layout = new QHBoxLayout;
    page->addLayout(layout);
    m_grpBladeOpts = newGroup(m_tbshtBlade, "grpBladeOpts", "Options");
    m_grpbxBladeFlags = newGroup(m_tbshtBlade, "grpbxBladeFlags", "Flags");
    layout->addWidget(m_grpBladeOpts);
    layout->addWidget(m_grpbxBladeFlags);

    // Top to bottom as the option table lists them; the disabled ones keep
    // their checked state only for the settings store.
    for (const EncodeOptionTable::BladeBox &entry : EncodeOptionTable::bladeBoxes()) {
        QGroupBox *group = entry.group == EncodeOptionTable::Group::Options ? m_grpBladeOpts : m_grpbxBladeFlags;
        QCheckBox *box = newCheckBox(group, entry.box, entry.caption, entry.hint, entry.checked, entry.enabled);
        m_bladeBoxes.append({&entry, box});
        if (qstrcmp(entry.box, "chbxUseDLL") == 0)
            m_chbxUseDLL = box;
    }

    static_cast<QVBoxLayout *>(m_grpBladeOpts->layout())->addStretch();
    static_cast<QVBoxLayout *>(m_grpbxBladeFlags->layout())->addStretch();

    for (QCheckBox *box : m_tbshtBlade->findChildren<QCheckBox *>())
        connect(box, &QCheckBox::toggled, this, [this] { emit bladeOptionsChanged(BladeOptions()); });

    createQualityGroup(page);

    // How many tracks encode at once: one per core unless the user says otherwise.
    auto *atOnce = new QHBoxLayout;
    m_lblEncodeAtOnce = new QLabel(QStringLiteral("Encode At Once:"), m_tbshtBlade);
    m_lblEncodeAtOnce->setObjectName(QStringLiteral("lblEncodeAtOnce"));
    m_spnedtEncodeAtOnce = new QSpinBox(m_tbshtBlade);
    m_spnedtEncodeAtOnce->setObjectName(QStringLiteral("spnedtEncodeAtOnce"));
    m_spnedtEncodeAtOnce->setRange(1, QueueDriver::maxEncodeAtOnce());
    m_spnedtEncodeAtOnce->setValue(QueueDriver::defaultEncodeAtOnce());
    setHint(m_spnedtEncodeAtOnce, QStringLiteral("Number Of Tracks Encoded At The Same Time"));
    m_lblEncodeAtOnce->setBuddy(m_spnedtEncodeAtOnce);
    atOnce->addWidget(m_lblEncodeAtOnce);
    atOnce->addWidget(m_spnedtEncodeAtOnce);
    atOnce->addStretch();
    page->addLayout(atOnce);
    connect(m_spnedtEncodeAtOnce, &QSpinBox::valueChanged, this, &SettingsPages::encodeAtOnceChanged);

    // A track whose MP3 name is empty is named from its tags by this pattern.
    auto *naming = new QHBoxLayout;
    m_lblNamePattern = new QLabel(QStringLiteral("Name Pattern:"), m_tbshtBlade);
    m_lblNamePattern->setObjectName(QStringLiteral("lblNamePattern"));
    m_edtNamePattern = new QLineEdit(m_tbshtBlade);
    m_edtNamePattern->setObjectName(QStringLiteral("edtNamePattern"));
    m_edtNamePattern->setPlaceholderText(QStringLiteral("{artist}/{album}/{track:02} - {title}"));
    setHint(m_edtNamePattern, QStringLiteral("Names An MP3 Left Unnamed From Its Tags"));
    m_lblNamePattern->setBuddy(m_edtNamePattern);
    naming->addWidget(m_lblNamePattern);
    naming->addWidget(m_edtNamePattern, 1);
    page->addLayout(naming);
}

QString SettingsPages::NamePattern() const
{
    return m_edtNamePattern->text();
}

void SettingsPages::createQualityGroup(QLayout *page)
{
    m_grpbxQuality = new QGroupBox(QStringLiteral("Quality"), m_tbshtBlade);
    m_grpbxQuality->setObjectName(QStringLiteral("grpbxQuality"));
    auto *form = new QFormLayout(m_grpbxQuality);

    // The items' order is EncodeQuality::Mode's, the index stored.
    m_cbxQualityMode = new QComboBox(m_grpbxQuality);
    m_cbxQualityMode->setObjectName(QStringLiteral("cbxQualityMode"));
    m_cbxQualityMode->addItems({QStringLiteral("Constant Bit Rate (CBR)"), QStringLiteral("Average Bit Rate (ABR)"),
                                QStringLiteral("Variable Bit Rate (VBR)")});
    setHint(m_cbxQualityMode, QStringLiteral("How The MP3s Spend Their Bits"));
    form->addRow(QStringLiteral("Mode:"), m_cbxQualityMode);

    m_spnedtVbrQuality = new QDoubleSpinBox(m_grpbxQuality);
    m_spnedtVbrQuality->setObjectName(QStringLiteral("spnedtVbrQuality"));
    m_spnedtVbrQuality->setRange(0.0, 9.9);
    m_spnedtVbrQuality->setDecimals(1);
    m_spnedtVbrQuality->setSingleStep(1.0);
    m_spnedtVbrQuality->setValue(EncodeQuality().vbrQuality);
    setHint(m_spnedtVbrQuality, QStringLiteral("VBR Quality: 0 Best, 9.9 Smallest"));
    form->addRow(QStringLiteral("VBR Quality (-V):"), m_spnedtVbrQuality);

    m_spnedtAbrBitRate = new QSpinBox(m_grpbxQuality);
    m_spnedtAbrBitRate->setObjectName(QStringLiteral("spnedtAbrBitRate"));
    m_spnedtAbrBitRate->setRange(EncodeQuality::MinAbrBitRate, EncodeQuality::MaxAbrBitRate);
    m_spnedtAbrBitRate->setValue(EncodeQuality().abrBitRate);
    m_spnedtAbrBitRate->setSuffix(QStringLiteral(" kbit/s"));
    setHint(m_spnedtAbrBitRate, QStringLiteral("Average Bit Rate Of The MP3s"));
    form->addRow(QStringLiteral("ABR Bit Rate:"), m_spnedtAbrBitRate);

    m_cbxReplayGain = new QCheckBox(QStringLiteral("ReplayGain"), m_grpbxQuality);
    m_cbxReplayGain->setObjectName(QStringLiteral("cbxReplayGain"));
    setHint(m_cbxReplayGain, QStringLiteral("Tag Each MP3 With Its Measured ReplayGain"));
    form->addRow(m_cbxReplayGain);
    page->addWidget(m_grpbxQuality);

    const auto changed = [this] {
        const EncodeQuality quality = Quality();
        m_spnedtVbrQuality->setEnabled(quality.mode == EncodeQuality::Vbr);
        m_spnedtAbrBitRate->setEnabled(quality.mode == EncodeQuality::Abr);
        emit qualityChanged(quality);
    };
    connect(m_cbxQualityMode, &QComboBox::currentIndexChanged, this, changed);
    connect(m_spnedtVbrQuality, &QDoubleSpinBox::valueChanged, this, changed);
    connect(m_spnedtAbrBitRate, &QSpinBox::valueChanged, this, changed);
    connect(m_cbxReplayGain, &QCheckBox::toggled, this, changed);
    m_cbxQualityMode->setCurrentIndex(EncodeQuality::Cbr);
    m_spnedtVbrQuality->setEnabled(false);
    m_spnedtAbrBitRate->setEnabled(false);
}

EncodeQuality SettingsPages::Quality() const
{
    EncodeQuality quality;
    const int index = m_cbxQualityMode->currentIndex();
    quality.mode = index == EncodeQuality::Vbr   ? EncodeQuality::Vbr
                   : index == EncodeQuality::Abr ? EncodeQuality::Abr
                                                 : EncodeQuality::Cbr;
    quality.vbrQuality = m_spnedtVbrQuality->value();
    quality.abrBitRate = quint16(m_spnedtAbrBitRate->value());
    quality.replayGain = m_cbxReplayGain->isChecked();
    return quality;
}

int SettingsPages::EncodeAtOnce() const
{
    return m_spnedtEncodeAtOnce->value();
}

void SettingsPages::createDLLInfo()
{
    m_grpbxDLLInfo = new QGroupBox(QStringLiteral("DLL Info"), this);
    m_grpbxDLLInfo->setObjectName(QStringLiteral("grpbxDLLInfo"));
    auto *layout = new QHBoxLayout(m_grpbxDLLInfo);

    m_lblDLLVer = new QLabel(QStringLiteral("Version:"), m_grpbxDLLInfo);
    m_lblDLLVer->setObjectName(QStringLiteral("lblDLLVer"));
    m_stxtDLLVersion = new QLabel(m_grpbxDLLInfo);
    m_stxtDLLVersion->setObjectName(QStringLiteral("stxtDLLVersion"));
    m_stxtDLLVersion->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_stxtDLLVersion->setMinimumWidth(m_stxtDLLVersion->fontMetrics().horizontalAdvance(QStringLiteral("000.000")));
    setHint(m_stxtDLLVersion, QStringLiteral("DLL Version"));
    m_lblDLLVer->setBuddy(m_stxtDLLVersion);

    layout->addWidget(m_lblDLLVer);
    layout->addWidget(m_stxtDLLVersion, 1);
    m_belowPages->addWidget(m_grpbxDLLInfo);
}

void SettingsPages::showBladePage()
{
    m_pgctrlSettings->setCurrentWidget(m_tbshtBlade);
}

bool SettingsPages::DeletePermanently() const
{
    for (const auto &[entry, box] : m_bladeBoxes) {
        if (entry == &EncodeOptionTable::deletePermanentlyBox())
            return box->isChecked();
    }
    return false;
}

BladeOptionSet SettingsPages::BladeOptions() const
{
    BladeOptionSet options;
    for (const auto &[entry, box] : m_bladeBoxes) {
        if (entry->option && box->isChecked())
            options << *entry->option;
    }
    return options;
}
