/*
 * Builds the "System" settings page, with its two priority groups and a note, and the "BladeEnc"
 * location box, which is shown below the settings pages rather than on this page. The constructor
 * creates every control, but nothing is placed in the main window until addTo is called. addTo
 * inserts the page as the first tab and the box at the front of the area below the pages. Clicks
 * on "System Priority" reach rgrpSystemPriorityClick through runGuarded with this page's prompt.
 * rgrpSystemPriorityClick confirms "RealTime" first, then hands the chosen item's class to the
 * priority setter.
 */
#include "app/SystemPage.h"

#include "app/MarliskApplication.h"
#include "app/SettingsPages.h"
#include "widgets/FileNameEdit.h"
#include "widgets/Hint.h"
#include "widgets/Prompt.h"
#include "widgets/RadioGroup.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

SystemPage::SystemPage(Prompt *prompt, PrioritySetter setPriority, QWidget *parent)
    : QWidget(parent), m_prompt(prompt), m_setPriority(std::move(setPriority))
{
    setObjectName(QStringLiteral("tbshtSystem"));
    setHint(this, QStringLiteral("Settings For The Overall Application"));

    m_rgrpPriority = new RadioGroup(QStringLiteral("Blade Priority"),
                                    {QStringLiteral("Highest"), QStringLiteral("Higher"), QStringLiteral("Normal"),
                                     QStringLiteral("Lower"), QStringLiteral("Lowest"), QStringLiteral("Idle")},
                                    this);
    m_rgrpPriority->setObjectName(QStringLiteral("rgrpPriority"));
    setHint(m_rgrpPriority, QStringLiteral("Priority To Run BladeEnc With"));
    // Item 4 of the six is "Lowest"; since the group is disabled, the user cannot change this
    // starting choice.
    m_rgrpPriority->setItemIndex(4);
    m_rgrpPriority->setEnabled(false);

    m_rgrpSystemPriority = new RadioGroup(
        QStringLiteral("System Priority"),
        {QStringLiteral("RealTime"), QStringLiteral("High"), QStringLiteral("Normal"), QStringLiteral("Low")}, this);
    m_rgrpSystemPriority->setObjectName(QStringLiteral("rgrpSystemPriority"));
    setHint(m_rgrpSystemPriority, QStringLiteral("System Priority To Run BladeEnc With"));
    // Item 2 of the four is "Normal"; this is only what the group shows at start, and no priority
    // is applied until a click.
    m_rgrpSystemPriority->setItemIndex(2);
    connect(m_rgrpSystemPriority, &RadioGroup::Click, this,
            [this] { runGuarded(m_prompt, [this] { rgrpSystemPriorityClick(); }); });

    m_grpbxSettingsNote = new QGroupBox(QStringLiteral("Note:"), this);
    m_grpbxSettingsNote->setObjectName(QStringLiteral("grpbxSettingsNote"));
    m_lblOptionsNote = new QLabel(QStringLiteral("Systems Settings take effect when using BladeEnc executable.\n"
                                                 "\n"
                                                 "Blade Settings take effect when using BladeEnc DLL."),
                                  m_grpbxSettingsNote);
    m_lblOptionsNote->setObjectName(QStringLiteral("lblOptionsNote"));
    m_lblOptionsNote->setTextFormat(Qt::PlainText);
    m_lblOptionsNote->setWordWrap(true);
    m_lblOptionsNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *noteLayout = new QVBoxLayout(m_grpbxSettingsNote);
    noteLayout->addWidget(m_lblOptionsNote, 1);

    auto *right = new QVBoxLayout;
    right->addWidget(m_rgrpSystemPriority);
    right->addWidget(m_grpbxSettingsNote, 1);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_rgrpPriority);
    layout->addLayout(right, 1);

    createBladeEncBox();
}

void SystemPage::createBladeEncBox()
{
    // Made without a parent because it does not belong on this page; inserting it into
    // belowPages() in addTo gives it one.
    m_grpbxProgramLoc = new QGroupBox(QStringLiteral("BladeEnc"));
    m_grpbxProgramLoc->setObjectName(QStringLiteral("grpbxProgramLoc"));
    m_lblBladeLoc = new QLabel(QStringLiteral("Location:"), m_grpbxProgramLoc);
    m_lblBladeLoc->setObjectName(QStringLiteral("lblBladeLoc"));
    m_fledtBladeEnc = new FileNameEdit(FileNameEdit::DialogKind::Open, m_grpbxProgramLoc);
    m_fledtBladeEnc->setObjectName(QStringLiteral("fledtBladeEnc"));
    m_fledtBladeEnc->setFilter(QStringLiteral("Application Files (*.exe)|*.exe"));
    m_fledtBladeEnc->setText(QStringLiteral("bladeEnc.exe"));
    setHint(m_fledtBladeEnc, QStringLiteral("Location Of BladeEnc"));
    // Disabled, with the colour of button faces: the browse button never opens.
    QPalette palette = m_fledtBladeEnc->lineEdit()->palette();
    // All three colour groups are set, so the field keeps the button-face colour whether the
    // window is active, inactive or the field is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Button));
    m_fledtBladeEnc->lineEdit()->setPalette(palette);
    m_fledtBladeEnc->setEnabled(false);
    m_lblBladeLoc->setBuddy(m_fledtBladeEnc->lineEdit());

    auto *layout = new QHBoxLayout(m_grpbxProgramLoc);
    layout->addWidget(m_lblBladeLoc);
    layout->addWidget(m_fledtBladeEnc, 1);
}

void SystemPage::addTo(SettingsPages *pages)
{
    QTabWidget *tabs = pages->pgctrlSettings();
    // Inserting at index 0 moves the "Blade" page to index 1 and can change the shown tab; that is
    // why showBladePage() is called afterwards.
    const int index = tabs->insertTab(0, this, QStringLiteral("System"));
    // The tab's tooltip is the short part of the page's own hint, read back from the status tip
    // set in the constructor.
    tabs->setTabToolTip(index, Hint::split(statusTip()).shortPart);
    pages->belowPages()->insertWidget(0, m_grpbxProgramLoc, 1);
    pages->showBladePage();
}

void SystemPage::rgrpSystemPriorityClick()
{
    const int index = m_rgrpSystemPriority->itemIndex();
    // Index 0 is "RealTime", the only item that needs confirming; every other item goes straight
    // to the setter.
    if (index == 0 && !m_prompt->askYesNo(QStringLiteral("Using This Setting Will Slow Down The System! Continue?"),
                                          QStringLiteral("Confirm?")))
        return;
    // An empty setter leaves the choice shown in the group but applies nothing.
    if (m_setPriority)
        m_setPriority(priorityClassForItem(index));
}
