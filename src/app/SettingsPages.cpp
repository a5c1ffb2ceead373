#include "app/SettingsPages.h"

#include "options/EncodeOptionTable.h"
#include "widgets/FolderEdit.h"
#include "widgets/Hint.h"
#include "widgets/WrappingRowLayout.h"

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

using EncodeOptionTable::Kind;
using EncodeOptionTable::Place;
using EncodeOptionTable::Setting;

QGroupBox *newGroup(QWidget *parent, const char *name, const char *caption)
{
    auto *group = new QGroupBox(QString::fromLatin1(caption), parent);
    group->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(group);
    layout->setSpacing(2);
    return group;
}

QWidget *newPage(QTabWidget *pages, const char *name, const char *caption, const char *hint)
{
    auto *page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    setHint(page, QString::fromLatin1(hint));
    const int index = pages->addTab(page, QString::fromLatin1(caption));
    pages->setTabToolTip(index, Hint::split(QString::fromLatin1(hint)).shortPart);
    return page;
}

// A row's control with the table's range and default.
QWidget *makeControl(const Setting &setting, QWidget *parent)
{
    QWidget *control = nullptr;
    const QString unit = setting.unit ? QLatin1Char(' ') + QString::fromLatin1(setting.unit) : QString();
    switch (setting.kind) {
    case Kind::Check: {
        auto *box = new QCheckBox(QString::fromLatin1(setting.caption), parent);
        box->setChecked(setting.defaultValue.toBool());
        control = box;
        break;
    }
    case Kind::Choice: {
        auto *box = new QComboBox(parent);
        box->addItems(setting.choiceCaptions);
        box->setCurrentIndex(setting.defaultValue.toInt());
        control = box;
        break;
    }
    case Kind::Number: {
        auto *box = new QSpinBox(parent);
        box->setRange(int(setting.minimum), int(setting.maximum));
        box->setValue(setting.defaultValue.toInt());
        box->setSuffix(unit);
        control = box;
        break;
    }
    case Kind::Decimal: {
        auto *box = new QDoubleSpinBox(parent);
        box->setDecimals(setting.decimals);
        box->setRange(setting.minimum, setting.maximum);
        box->setSingleStep(1.0);
        box->setValue(setting.defaultValue.toDouble());
        box->setSuffix(unit);
        control = box;
        break;
    }
    case Kind::Text: {
        auto *line = new QLineEdit(setting.defaultValue.toString(), parent);
        if (setting.placeholder)
            line->setPlaceholderText(QString::fromLatin1(setting.placeholder));
        control = line;
        break;
    }
    case Kind::Folder: {
        auto *folder = new FolderEdit(parent);
        folder->setText(setting.defaultValue.toString());
        folder->setDialogTitle(QString::fromLatin1(setting.caption).remove(QLatin1Char(':')));
        control = folder;
        break;
    }
    }
    control->setObjectName(QString::fromLatin1(setting.name));
    control->setEnabled(setting.enabled);
    if (setting.hint)
        setHint(control, QString::fromLatin1(setting.hint));
    return control;
}

QVariant valueOf(const Setting &setting, const QWidget *control)
{
    switch (setting.kind) {
    case Kind::Check:
        return static_cast<const QCheckBox *>(control)->isChecked();
    case Kind::Choice:
        return static_cast<const QComboBox *>(control)->currentIndex();
    case Kind::Number:
        return static_cast<const QSpinBox *>(control)->value();
    case Kind::Decimal:
        return static_cast<const QDoubleSpinBox *>(control)->value();
    case Kind::Text:
        return static_cast<const QLineEdit *>(control)->text();
    case Kind::Folder:
        return static_cast<const FolderEdit *>(control)->text();
    }
    return QVariant();
}

// Calls changed whenever the control's value changes.
void whenChanged(const Setting &setting, QWidget *control, QObject *receiver, const std::function<void()> &changed)
{
    switch (setting.kind) {
    case Kind::Check:
        QObject::connect(static_cast<QCheckBox *>(control), &QCheckBox::toggled, receiver, changed);
        break;
    case Kind::Choice:
        QObject::connect(static_cast<QComboBox *>(control), &QComboBox::currentIndexChanged, receiver, changed);
        break;
    case Kind::Number:
        QObject::connect(static_cast<QSpinBox *>(control), &QSpinBox::valueChanged, receiver, changed);
        break;
    case Kind::Decimal:
        QObject::connect(static_cast<QDoubleSpinBox *>(control), &QDoubleSpinBox::valueChanged, receiver, changed);
        break;
    case Kind::Text:
        QObject::connect(static_cast<QLineEdit *>(control), &QLineEdit::textChanged, receiver, changed);
        break;
    case Kind::Folder:
        QObject::connect(static_cast<FolderEdit *>(control), &FolderEdit::textChanged, receiver, changed);
        break;
    }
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
    createRunPage();

    m_belowPages = new WrappingRowLayout;
    layout->addLayout(m_belowPages);
    createDLLInfo();

    for (const auto &[setting, control] : m_controls)
        whenChanged(*setting, control, this, [this] { emit choicesChanged(choices()); });
    for (const auto &[setting, control] : m_controls) {
        if (setting->place == Place::Quality)
            whenChanged(*setting, control, this, [this] { enableQualityControls(); });
    }
    enableQualityControls();
    showBladePage();
}

QWidget *SettingsPages::addControl(const Setting &setting, QWidget *parent, QFormLayout *form)
{
    QWidget *control = makeControl(setting, parent);
    m_controls.append({&setting, control});
    if (!form)
        return control;
    if (setting.kind == Kind::Check) {
        form->addRow(control);
        return control;
    }
    auto *label = new QLabel(QString::fromLatin1(setting.caption), parent);
    // "spnedtEncodeAtOnce" has the label "lblEncodeAtOnce".
    const QString name = QString::fromLatin1(setting.name);
    qsizetype prefix = 0;
    while (prefix < name.size() && name.at(prefix).isLower())
        ++prefix;
    label->setObjectName(QStringLiteral("lbl") + name.mid(prefix));
    label->setBuddy(control);
    form->addRow(label, control);
    return control;
}

void SettingsPages::createBladePage()
{
    m_tbshtBlade = newPage(m_pgctrlSettings, "tbshtBlade", "Blade", "Settings For BladeEnc");
    auto *page = new QVBoxLayout(m_tbshtBlade);
    // Side by side, or one below the other where a large font leaves too
    // little room: the window still fits a small screen.
    auto *layout = new WrappingRowLayout;
    page->addLayout(layout);
    m_grpBladeOpts = newGroup(m_tbshtBlade, "grpBladeOpts", "Options");
    m_grpbxBladeFlags = newGroup(m_tbshtBlade, "grpbxBladeFlags", "Flags");
    layout->addWidget(m_grpBladeOpts);
    layout->addWidget(m_grpbxBladeFlags);

    m_grpbxQuality = new QGroupBox(QStringLiteral("Quality"), m_tbshtBlade);
    m_grpbxQuality->setObjectName(QStringLiteral("grpbxQuality"));
    auto *quality = new QFormLayout(m_grpbxQuality);
    // A field too wide beside its caption goes below it.
    quality->setRowWrapPolicy(QFormLayout::WrapLongRows);
    page->addWidget(m_grpbxQuality);

    // Top to bottom as the option table lists them; the disabled boxes keep
    // their checked state only for the settings store.
    for (const Setting &setting : EncodeOptionTable::settings()) {
        if (setting.place == Place::BladeOptions || setting.place == Place::BladeFlags) {
            QGroupBox *group = setting.place == Place::BladeOptions ? m_grpBladeOpts : m_grpbxBladeFlags;
            group->layout()->addWidget(addControl(setting, group, nullptr));
        } else if (setting.place == Place::Quality) {
            addControl(setting, m_grpbxQuality, quality);
        }
    }
    static_cast<QVBoxLayout *>(m_grpBladeOpts->layout())->addStretch();
    static_cast<QVBoxLayout *>(m_grpbxBladeFlags->layout())->addStretch();
}

void SettingsPages::createRunPage()
{
    m_tbshtRun = newPage(m_pgctrlSettings, "tbshtRun", "Run", "Settings For Every Run");
    auto *page = new QVBoxLayout(m_tbshtRun);
    auto *form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    page->addLayout(form);
    page->addStretch();
    for (const Setting &setting : EncodeOptionTable::settings()) {
        if (setting.place == Place::Run)
            addControl(setting, m_tbshtRun, form);
    }
}

void SettingsPages::enableQualityControls()
{
    // Only the mode chosen uses its figure.
    const EncodeQuality quality = choices().quality;
    control(EncodeOptionTable::VbrQuality)->setEnabled(quality.mode == EncodeQuality::Vbr);
    control(EncodeOptionTable::AbrBitRate)->setEnabled(quality.mode == EncodeQuality::Abr);
}

EncodeChoices SettingsPages::choices() const
{
    EncodeChoices choices = EncodeOptionTable::defaultChoices(EncodeOptionTable::For::Window);
    for (const auto &[setting, control] : m_controls) {
        if (setting->set)
            setting->set(choices, valueOf(*setting, control));
    }
    return choices;
}

QWidget *SettingsPages::control(const char *name) const
{
    for (const auto &[setting, control] : m_controls) {
        if (qstrcmp(setting->name, name) == 0)
            return control;
    }
    return nullptr;
}

QCheckBox *SettingsPages::chbxUseDLL() const
{
    return static_cast<QCheckBox *>(control(EncodeOptionTable::UseDll));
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
