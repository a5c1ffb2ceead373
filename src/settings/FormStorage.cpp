#include "settings/FormStorage.h"

#include "settings/RecentFilesStore.h"

QString storedValueName(const QString &entry)
{
    QString name = entry;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name[dot] = QLatin1Char('_');
    return name;
}

QString trimmedText(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

std::optional<bool> storedChecked(const QString &text)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

FormStorage::FormStorage(const SettingsFile &file, const QString &section, PlacementParts parts)
    : m_file(file), m_section(section), m_parts(parts)
{}

void FormStorage::setRecentFiles(RecentFiles *list, const QString &subKey)
{
    m_recentFiles = list;
    m_recentFilesSubKey = subKey;
}

QString FormStorage::recentFilesSection() const
{
    return m_section + QLatin1Char('/') + m_recentFilesSubKey;
}

void FormStorage::restore(PlacedWindow &window)
{
    m_restored = true;
    m_saved = false;

    const SettingsValues values = m_file.read(m_section);
    if (storedInteger(values.value(PlacementNames::FormVersion), 0) < Version)
        return;

    if (m_parts.testFlag(PlacementPart::fpState))
        window.restoreShowState(storedShowState(values));
    if (m_parts.testFlag(PlacementPart::fpPosition)) {
        const std::optional<WindowPlacement> position = storedPosition(
            values, window.placement(), window.pixelsPerInch(), window.screenSize(), window.isResizable());
        if (position)
            window.restorePosition(*position);
    }

    if (m_recentFiles)
        loadRecentFiles(*m_recentFiles, m_file.read(recentFilesSection()));

    for (const StoredProperty &prop : m_props) {
        const auto stored = values.constFind(storedValueName(prop.entry));
        if (stored == values.constEnd())
            continue;
        const QString text = trimmedText(*stored);
        try {
            switch (prop.kind) {
            case StoredProperty::Kind::Checked:
                if (const std::optional<bool> checked = storedChecked(text))
                    prop.set(*checked);
                break;
            case StoredProperty::Kind::ItemIndex:
                prop.set(storedInteger(text, 0));
                break;
            case StoredProperty::Kind::Text:
                prop.set(text);
                break;
            }
        } catch (...) {
            // One entry that cannot be restored is skipped.
        }
    }
}

void FormStorage::save(const PlacedWindow &window, bool destroyedWithoutClosing)
{
    if (!needsSave())
        return;
    m_saved = true;

    // Every text is worked out before the store is touched.
    SettingsChanges changes;
    changes.setValue(m_section, PlacementNames::FormVersion, QString::number(Version));
    const auto placement =
        placementValues(window.placement(), window.pixelsPerInch(), window.screenSize(), destroyedWithoutClosing);
    for (const auto &[name, text] : placement)
        changes.setValue(m_section, name, text);

    if (m_recentFiles)
        saveRecentFiles(changes, recentFilesSection(), *m_recentFiles);

    for (const StoredProperty &prop : m_props) {
        const QVariant value = prop.get();
        QString text;
        switch (prop.kind) {
        case StoredProperty::Kind::Checked:
            text = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
            break;
        case StoredProperty::Kind::ItemIndex:
            text = QString::number(value.toInt());
            break;
        case StoredProperty::Kind::Text:
            text = trimmedText(value.toString());
            break;
        }
        changes.setValue(m_section, storedValueName(prop.entry), text);
    }
    m_file.write(changes);
}
