#include "settings/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

QString textOf(const QVariant &value)
{
    // QSettings reads an unquoted "1,2,3,4" as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

[[noreturn]] void failWrite(const QString &location)
{
    throw std::runtime_error(QStringLiteral("Unable to write to %1").arg(location).toStdString());
}

enum class FileState
{
    Absent,
    Usable,
    TooLarge,
    NotAFile
};

FileState fileState(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return info.isSymLink() ? FileState::NotAFile : FileState::Absent;
    // A folder, a pipe or a device would block or fail inside QSettings.
    if (!info.isFile())
        return FileState::NotAFile;
    return info.size() > SettingsFile::MaxFileSize ? FileState::TooLarge : FileState::Usable;
}

void apply(QSettings &settings, const SettingsChanges &changes)
{
    for (const SettingsChanges::Change &change : changes.changes()) {
        if (change.remove)
            settings.remove(change.section);
        else
            settings.setValue(change.section + QLatin1Char('/') + change.name, change.text);
    }
}

} // namespace

void SettingsChanges::removeSection(const QString &section)
{
    m_changes.push_back({true, section, QString(), QString()});
}

void SettingsChanges::setValue(const QString &section, const QString &name, const QString &text)
{
    m_changes.push_back({false, section, name, text});
}

SettingsFile::SettingsFile(const QString &location, Kind kind) : m_location(location), m_kind(kind) {}

SettingsValues SettingsFile::read(const QString &section) const
{
    SettingsValues values;
    std::unique_ptr<QSettings> settings;
    if (m_kind == Kind::Registry) {
        settings = std::make_unique<QSettings>(m_location, QSettings::NativeFormat);
    } else {
        if (fileState(m_location) != FileState::Usable)
            return values;
        settings = std::make_unique<QSettings>(m_location, QSettings::IniFormat);
    }
    if (settings->status() == QSettings::AccessError)
        return values;
    settings->beginGroup(section);
    const QStringList names = settings->childKeys();
    for (const QString &name : names)
        values.insert(name, textOf(settings->value(name)));
    return values;
}

void SettingsFile::write(const SettingsChanges &changes) const
{
    if (m_kind == Kind::Registry) {
        QSettings settings(m_location, QSettings::NativeFormat);
        apply(settings, changes);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            failWrite(m_location);
        return;
    }

    const FileState state = fileState(m_location);
    if (state == FileState::NotAFile)
        failWrite(m_location);
    // QSettings waits for its lock file beside the store for as long as it
    // takes; one that is no file at all could never be taken.
    const QFileInfo lock(m_location + QStringLiteral(".lock"));
    if ((lock.exists() || lock.isSymLink()) && !lock.isFile())
        failWrite(m_location);
    const QFileInfo info(m_location);
    if (!QDir().mkpath(info.absolutePath()))
        failWrite(m_location);

    if (state != FileState::TooLarge) {
        QSettings settings(m_location, QSettings::IniFormat);
        apply(settings, changes);
        settings.sync();
        if (settings.status() == QSettings::NoError)
            return;
        if (settings.status() != QSettings::FormatError)
            failWrite(m_location);
        // The old file is damaged beyond what QSettings can read back; it is
        // replaced whole below.
    }

    // A file too large or too damaged to be read is replaced by a fresh one,
    // written beside it under another name and renamed over it once complete.
    QString fresh;
    {
        QTemporaryFile reserve(info.absoluteFilePath() + QStringLiteral(".XXXXXX"));
        reserve.setAutoRemove(false);
        if (!reserve.open())
            failWrite(m_location);
        fresh = reserve.fileName();
    }
    bool written = false;
    {
        QSettings settings(fresh, QSettings::IniFormat);
        apply(settings, changes);
        settings.sync();
        written = settings.status() == QSettings::NoError;
    }
    if (!written || std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_location).constData()) != 0) {
        QFile::remove(fresh);
        failWrite(m_location);
    }
}
