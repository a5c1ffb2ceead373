#include "tracks/BatchFile.h"

#include "tracks/IniText.h"

#include <QFile>
#include <QSaveFile>
#include <stdexcept>
#include <utility>

namespace BatchFile {

namespace {

QString sectionName(qsizetype n)
{
    return QStringLiteral("FILE") + QString::number(n);
}

// The text keys of a track; a value of any of them may hold what a batch
// file cannot keep.
const std::pair<const char *, QString TfileInfo::*> textKeys[] = {
    {"FullName", &TfileInfo::FullName},
    {"CDID", &TfileInfo::CDID},
    {"InputFileName", &TfileInfo::InputFileName},
    {"InputPathName", &TfileInfo::InputPathName},
    {"OutputFileName", &TfileInfo::OutputFileName},
    {"OutputPathName", &TfileInfo::OutputPathName},
};

// Why the tracks cannot be saved as they are; empty when they can.
QString whyNotWritable(const TrackList &holding)
{
    for (int n = 0; n < holding.count(); ++n) {
        const TfileInfo *track = holding.at(n);
        for (const auto &[key, field] : textKeys) {
            const QString why = IniText::whyNotWritable(track->*field);
            if (!why.isEmpty())
                return QStringLiteral("%1 of track \"%2\" holds %3").arg(QLatin1String(key), track->FullName, why);
        }
    }
    return {};
}

// The file's text for these tracks, in the order given.
QByteArray toText(const TrackList &holding)
{
    IniText ini;
    for (int n = 0; n < holding.count(); ++n) {
        const TfileInfo *track = holding.at(n);
        IniText::Section &section = ini.addSection(sectionName(n));
        section.keys = {
            {QStringLiteral("FullName"), track->FullName},
            {QStringLiteral("CDID"), track->CDID},
            {QStringLiteral("EncodeBitRate"), QString::number(track->EncodeBitRate)},
            {QStringLiteral("InputFileName"), track->InputFileName},
            {QStringLiteral("InputPathName"), track->InputPathName},
            {QStringLiteral("OutputFileName"), track->OutputFileName},
            {QStringLiteral("OutputPathName"), track->OutputPathName},
        };
    }
    return ini.toBytes();
}

} // namespace

void SaveBatchFile(const QString &path, const TrackList &holding)
{
    // A value that would not read back as it is (a name holding a line break
    // would read back as another path) refuses the whole save before the file
    // is touched.
    const QString why = whyNotWritable(holding);
    if (!why.isEmpty())
        throw std::runtime_error(QStringLiteral("Unable to write to %1: %2").arg(path, why).toStdString());

    // The new text goes to a temporary file beside the target, which is
    // renamed over it only when complete: a failed save leaves the old file whole.
    QSaveFile file(path);
    const QByteArray text = toText(holding);
    // Flushed before commit: Qt commits a file whose buffered tail could not be
    // written (a full disk), which would replace the old file with a cut one.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush() || !file.commit())
        throw std::runtime_error(QStringLiteral("Unable to write to %1").arg(path).toStdString());
}

std::vector<TrackPtr> ReadBatchFile(const QString &path)
{
    std::vector<TrackPtr> tracks;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return tracks;
        const IniText ini = IniText::parse(file.readAll());
        const int count = ini.sectionCount();
        tracks.reserve(size_t(count));
        const QString empty;
        const QString zero = QStringLiteral("0");
        for (qsizetype n = 0; n < count; ++n) {
            // "file<n>" is the case-folded form of the section name.
            const IniText::Section *section = ini.findFoldedSection(QStringLiteral("file") + QString::number(n));
            auto track = std::make_unique<TfileInfo>();
            track->FullName = IniText::value(section, u"FullName", empty);
            track->CDID = IniText::value(section, u"CDID", zero);
            track->EncodeBitRate = IniText::intValue(section, u"EncodeBitRate", 0);
            track->InputFileName = IniText::value(section, u"InputFileName", empty);
            track->InputPathName = IniText::value(section, u"InputPathName", empty);
            track->OutputFileName = IniText::value(section, u"OutputFileName", empty);
            track->OutputPathName = IniText::value(section, u"OutputPathName", empty);
            tracks.push_back(std::move(track));
        }
    } catch (...) {
        // A failure part way keeps the tracks read so far.
    }
    return tracks;
}

} // namespace BatchFile
