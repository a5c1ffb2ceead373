/*
 * Names each track's MP3 as it is prepared, from a pattern over its input's tags or from the name
 * it already has, keeps that name distinct from every name given this run, and makes its folder
 * once.
 */
#include "queue/OutputPlan.h"

#include "tags/InputTagReader.h"
#include "tracks/OutputNaming.h"
#include "tracks/PathParts.h"
#include "tracks/TfileInfo.h"

#include <QDir>
#include <QFileInfo>

namespace {

OutputNaming::Fields fieldsOf(const TfileInfo &track)
{
    const QString input = track.inputPath();
    OutputNaming::Fields fields;
    const TrackTags tags = readInputTags(input, nullptr, &fields.tags);
    fields.artist = tags.artist;
    fields.albumArtist = tags.albumArtist;
    fields.album = tags.album;
    fields.title = tags.title;
    fields.track = tags.trackNumber;
    fields.disc = tags.discNumber;
    fields.year = tags.date;
    fields.genre = tags.genre;
    // Only the last suffix is dropped: "a.b.flac" gives "a.b".
    fields.name = QFileInfo(track.InputFileName()).completeBaseName();
    return fields;
}

} // namespace

void OutputPlan::name(TfileInfo &track)
{
    QString output = track.OutputPathName;
    if (!m_pattern.isEmpty() && track.OutputFileName().isEmpty()) {
        // A folder without a trailing slash gets one, so the pattern's path goes below that folder
        // rather than extending its name.
        if (!output.isEmpty() && !output.endsWith(QLatin1Char('/')))
            output += QLatin1Char('/');
        output += OutputNaming::pathFromPattern(m_pattern, fieldsOf(track));
    } else {
        output += track.OutputFileName();
    }
    // The name given is the last one asked about, the one not taken: its key
    // is kept from that question.
    QString key;
    output = OutputNaming::distinctName(output, [this, &key](const QString &path) {
        key = m_paths.sameFileKey(path);
        return m_names.contains(key);
    });
    m_names.insert(key);
    // The split follows the final name, so subfolders from the pattern become part of
    // OutputPathName.
    const qsizetype folderLength = folderPartLength(output);
    track.OutputPathName = output.left(folderLength);
    track.setOutputFileName(output.mid(folderLength));
}

QueueDriver::Preparation OutputPlan::prepare(TfileInfo &track)
{
    bool named = false;
    QString recordName;
    const auto planned = m_tracks.find(&track);
    if (planned != m_tracks.end()) {
        // A track given to add() is named only on its first preparation; when asked again, it
        // keeps its name and record name.
        if (!planned->second.named) {
            planned->second.named = true;
            name(track);
        }
        named = true;
        recordName = planned->second.recordName;
    } else if (m_nameUnnamed && !m_pattern.isEmpty() && track.OutputFileName().isEmpty()) {
        name(track);
        named = true;
    }

    // Folders are made only for tracks named here; a failed mkpath is not recorded, so it is tried
    // again for the next track.
    const QString folder = track.OutputPathName;
    // A folder that cannot be made is the track decision's to report, as the
    // dry run (which makes none) reports it.
    if (named && m_makeFolders && !folder.isEmpty() && !m_folders.contains(folder) && QDir().mkpath(folder))
        m_folders.insert(folder);
    return {recordName};
}
