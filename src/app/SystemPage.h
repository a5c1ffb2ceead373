#pragma once

#include "platform/SystemPriority.h"

#include <QWidget>

class FileNameEdit;
class Prompt;
class QGroupBox;
class QLabel;
class RadioGroup;
class SettingsPages;

// The "System" page of the settings area ("Settings For The Overall
// Application"): the disabled "Blade Priority" group, which nothing reads,
// the "System Priority" group, which sets the program's priority class at
// once, and a note. With it comes the "BladeEnc" box below the pages, whose
// disabled location box is neither stored nor read.
class SystemPage : public QWidget
{
    Q_OBJECT

public:
    // Questions go to prompt (not owned); setPriority applies a class (by
    // default to this process).
    explicit SystemPage(Prompt *prompt, PrioritySetter setPriority = setOwnPriorityClass, QWidget *parent = nullptr);

    // Puts the page in front of the "Blade" page and the "BladeEnc" box in
    // front of "DLL Info"; the "Blade" page stays the one shown.
    void addTo(SettingsPages *pages);

    void setPrioritySetter(PrioritySetter setPriority) { m_setPriority = std::move(setPriority); }

    RadioGroup *rgrpSystemPriority() const { return m_rgrpSystemPriority; }

public slots:
    // "RealTime" is confirmed first; on No the group keeps showing it and
    // nothing else happens. The result of the request is not examined.
    void rgrpSystemPriorityClick();

private:
    void createBladeEncBox();

    Prompt *m_prompt;
    PrioritySetter m_setPriority;
    RadioGroup *m_rgrpPriority = nullptr;
    RadioGroup *m_rgrpSystemPriority = nullptr;
    QGroupBox *m_grpbxSettingsNote = nullptr;
    QLabel *m_lblOptionsNote = nullptr;
    QGroupBox *m_grpbxProgramLoc = nullptr;
    QLabel *m_lblBladeLoc = nullptr;
    FileNameEdit *m_fledtBladeEnc = nullptr;
};
