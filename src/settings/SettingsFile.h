#pragma once

#include <QHash>
#include <QString>

#include <vector>

// The texts of one section's values, by value name.
using SettingsValues = QHash<QString, QString>;

// Changes to a store, applied in order by one write. Everything that could
// fail is worked out before they are made, so a write never stops half-way.
class SettingsChanges
{
public:
    // Deletes a section (a sub-key) with all its values.
    void removeSection(const QString &section);
    void setValue(const QString &section, const QString &name, const QString &text);

    struct Change
    {
        bool remove = false;
        QString section;
        QString name;
        QString text;
    };
    const std::vector<Change> &changes() const { return m_changes; }

private:
    std::vector<Change> m_changes;
};

// One store of settings: an INI file that stands for a registry key (its
// sub-keys are the file's sections) or for the profile file; on Windows it can
// also be a key of the current user's registry itself.
//
// Reading never fails: a store that is missing, damaged, too large to be a
// settings file or not a file at all reads as empty, so every value takes its
// default. Writing changes the store in one go: the file is replaced whole or
// left as it was (QSettings writes a new file and renames it over the old one).
class SettingsFile
{
public:
    enum class Kind
    {
        Ini,
        Registry
    };

    // Settings files are a few kilobytes; anything larger is not read.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    // An INI file at a path, or with Kind::Registry (Windows only) a registry
    // key such as "HKEY_CURRENT_USER\\SoftwareOstrafin".
    explicit SettingsFile(const QString &location, Kind kind = Kind::Ini);

    const QString &location() const { return m_location; }

    // The values of one section as texts; a sub-key of a sub-key is written
    // with a slash ("Marlisk/TMainForm.MRUManager"). Values that are not
    // plain texts (an unquoted list) come back joined with commas.
    SettingsValues read(const QString &section) const;

    // Applies the changes to the store and writes it back. Throws
    // std::runtime_error "Unable to write to <location>" when the store cannot
    // be written; the old file then stays as it was.
    void write(const SettingsChanges &changes) const;

private:
    QString m_location;
    Kind m_kind;
};
