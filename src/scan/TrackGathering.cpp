#include "scan/TrackGathering.h"

#include "scan/CollectionWalk.h"
#include "tracks/BatchFile.h"
#include "tracks/InputIntake.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool stopped(const GatherOptions &options)
{
    return options.stop && options.stop->load();
}

void gatherFolder(const QString &path, const GatherOptions &options, TrackGathering &gathering)
{
    // DIR/a/b/x.flac keeps "DIR/" and "a/b/" for an output tree.
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString treeFolder = QDir(folder).dirName() + QLatin1Char('/');
    QStringList passedOver;
    const QStringList found = CollectionWalk::audioFiles(folder, options.stop, &passedOver);
    for (const QString &relative : passedOver) {
        if (!options.shard || options.shard->takes(relative))
            gathering.passedOver << QDir::toNativeSeparators(folder + QLatin1Char('/') + relative);
    }
    for (const QString &relative : found) {
        if (options.shard && !options.shard->takes(relative))
            continue;
        const QString file = QDir::toNativeSeparators(folder + QLatin1Char('/') + relative);
        if (options.checkFolderFiles) {
            if (const InputIntake intake = intakeOf(file); !intake.isTrack()) {
                gathering.refused.append({file, intake.reason});
                continue;
            }
        }
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        TrackPtr track = MakeTrackFromFile(file);
        track->setTreeFolder(treeFolder + relative.left(slash + 1));
        gathering.tracks.push_back({std::move(track), treeFolder, relative.left(slash + 1), relative, true});
    }
}

void gatherBatchFile(const QString &path, const QString &shown, const GatherOptions &options, TrackGathering &gathering)
{
    if (!options.readBatchFiles) {
        gathering.batchFiles << path;
        return;
    }
    std::vector<TrackPtr> batch = BatchFile::ReadBatchFile(path, options.stop);
    if (stopped(options))
        return; // the reading ended part way
    if (batch.empty())
        gathering.refused.append({shown, QStringLiteral("no tracks read from this batch file")});
    for (TrackPtr &track : batch) {
        const QString input = track->inputPath();
        if (options.shard && !options.shard->takes(input))
            continue;
        GatheredTrack gathered;
        gathered.track = std::move(track);
        gathered.recordName = input;
        gathered.fromBatchFile = true;
        gathering.tracks.push_back(std::move(gathered));
    }
}

} // namespace

GatheredTrack gatherFolderFile(const QString &folder, const QString &relative)
{
    // As gatherFolder takes each file of its folder.
    const QString treeFolder = QDir(folder).dirName() + QLatin1Char('/');
    const QString file = QDir::toNativeSeparators(folder + QLatin1Char('/') + relative);
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    TrackPtr track = MakeTrackFromFile(file);
    track->setTreeFolder(treeFolder + relative.left(slash + 1));
    return {std::move(track), treeFolder, relative.left(slash + 1), relative, true};
}

TrackGathering gatherTracks(const QStringList &paths, const GatherOptions &options)
{
    TrackGathering gathering;
    for (const QString &given : paths) {
        if (stopped(options))
            break;
        const QString path = QFileInfo(given).absoluteFilePath();
        const auto undecodable = options.undecodable.constFind(given);
        if (undecodable != options.undecodable.cend()) {
            gathering.refused.append({undecodable.value(), nameNotUtf8Reason()});
            continue;
        }
        const InputIntake intake = intakeOf(path);
        if (intake.kind == InputKind::NotAFile && QFileInfo(path).isDir()) {
            gatherFolder(path, options, gathering);
        } else if (intake.kind == InputKind::BatchFile) {
            gatherBatchFile(path, given, options, gathering);
        } else if (!intake.isTrack()) {
            gathering.refused.append({given, intake.reason});
        } else if (!options.shard || options.shard->takes(QFileInfo(path).fileName())) {
            GatheredTrack gathered;
            gathered.track = MakeTrackFromFile(QDir::toNativeSeparators(path));
            gathered.recordName = QFileInfo(path).fileName();
            gathering.tracks.push_back(std::move(gathered));
        }
    }
    gathering.stopped = stopped(options);
    return gathering;
}
