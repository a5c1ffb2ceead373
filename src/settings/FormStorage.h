#pragma once

#include "settings/SettingsFile.h"
#include "settings/WindowPlacement.h"

#include <QFlags>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class RecentFiles;

// One entry of a form storage's stored properties: a control's name, a dot
// and a property name ("cbxOptionMono.Checked"), with the way to read and set
// that property on the window. Setting a value that differs from the
// control's runs the control's click handler, as a click would.
struct StoredProperty
{
    enum class Kind
    {
        Checked,   // "True" / "False"; get and set take a bool
        ItemIndex, // a decimal item index; the control clamps what it is given
        Text       // a text
    };

    QString entry;
    Kind kind = Kind::Text;
    std::function<QVariant()> get;
    std::function<void(const QVariant &value)> set;
};

// A stored property before it is bound to a control.
struct StoredEntry
{
    QString entry; // control name, dot, property name
    StoredProperty::Kind kind = StoredProperty::Kind::Text;
};

// The value that keeps a stored property: the entry with an underscore for
// its dot ("cbxOptionMono_Checked").
QString storedValueName(const QString &entry);

// Leading and trailing blanks and control characters removed.
QString trimmedText(const QString &text);

// A stored check box: "True" or "False" in any letter case; any other text
// leaves the box as it is (no value).
std::optional<bool> storedChecked(const QString &text);

enum class PlacementPart
{
    fpState = 0x1,
    fpPosition = 0x2
};
Q_DECLARE_FLAGS(PlacementParts, PlacementPart)
Q_DECLARE_OPERATORS_FOR_FLAGS(PlacementParts)

// The settings of one window kept in a section of a store: its placement
// values, its stored properties and, for the main window, the recent files in
// a sub-key of the section. The window restores them when it is shown and
// saves them when it closes or is destroyed without having closed; only a
// restored store is saved, at most once per showing.
//
// Without stored properties and recent files this is a form placement (the
// profile file's sections).
class FormStorage
{
public:
    // The layout version of the stores; a stored "FormVersion" below it
    // leaves the window as it is.
    static constexpr int Version = 0;

    FormStorage(const SettingsFile &file, const QString &section, PlacementParts parts);

    const SettingsFile &file() const { return m_file; }
    const QString &section() const { return m_section; }
    PlacementParts placementParts() const { return m_parts; }

    void setStoredProps(std::vector<StoredProperty> props) { m_props = std::move(props); }

    // The recent-files list kept in the section's sub-key subKey.
    void setRecentFiles(RecentFiles *list, const QString &subKey);

    // Restores the placement parts, the recent files and the stored
    // properties. Reading never fails; a property whose setting fails is
    // skipped. Marks the store restored in any case.
    void restore(PlacedWindow &window);

    bool isRestored() const { return m_restored; }
    // Restored and not saved since.
    bool needsSave() const { return m_restored && !m_saved; }

    // Writes everything when needsSave(); "Visible" is "1" when the window is
    // destroyed without having closed, "0" when it closed. Throws
    // std::runtime_error "Unable to write to <store>" when the store cannot
    // be written; the store then counts as saved for this showing.
    void save(const PlacedWindow &window, bool destroyedWithoutClosing);

private:
    QString recentFilesSection() const;

    SettingsFile m_file;
    QString m_section;
    PlacementParts m_parts;
    std::vector<StoredProperty> m_props;
    RecentFiles *m_recentFiles = nullptr;
    QString m_recentFilesSubKey;
    bool m_restored = false;
    bool m_saved = false;
};
