#include "tracks/BatchFile.h"

#include "tracks/IniText.h"

#include <QFile>
#include <QSaveFile>
#include <stdexcept>

namespace BatchFile {

namespace {

QString sectionName(qsizetype n)
{
    return QStringLiteral("FILE") + QString::number(n);
}

} // namespace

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

void SaveBatchFile(const QString &path, const TrackList &holding)
{
    // The new text goes to a temporary file beside the target, which is
    // renamed over it only when complete: a failed save leaves the old file whole.
    QSaveFile file(path);
    const QByteArray text = toText(holding);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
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
