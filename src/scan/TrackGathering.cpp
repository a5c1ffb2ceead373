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

// An input found, not yet made a track: in a shared run every input of every
// argument is found first, and only those of the share become tracks (a
// folder's file checked by its content first, if asked), as the shares are
// worked out from all of them together.
struct FoundInput
{
    QString file;        // a folder's file or a file argument: its full path, native separators
    GatheredTrack track; // its track made already: a batch file's
    CollectionShard::Input share;
};

class Gatherer
{
public:
    Gatherer(const GatherOptions &options, TrackGathering &gathering) : m_options(options), m_gathering(gathering) {}

    void gatherFolder(const QString &path);
    void gatherBatchFile(const QString &path, const QString &shown);
    void gatherFile(const QString &path, qint64 size);
    // In a shared run, makes the tracks of the inputs of this share, in the
    // order found.
    void finish();

private:
    void found(FoundInput input);
    void make(FoundInput &input);

    const GatherOptions &m_options;
    TrackGathering &m_gathering;
    std::vector<FoundInput> m_found; // a shared run's inputs, before their shares are known
};

void Gatherer::gatherFolder(const QString &path)
{
    // DIR/a/b/x.flac keeps "DIR/" and "a/b/" for an output tree.
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString treeFolder = QDir(folder).dirName() + QLatin1Char('/');
    m_gathering.folders << folder;
    QStringList passedOver;
    // A shared run weighs each file by its size, read as the folder is listed.
    std::vector<qint64> sizes;
    const QStringList relatives =
        CollectionWalk::audioFiles(folder, m_options.stop, &passedOver, m_options.shard ? &sizes : nullptr);
    // The files passed over are only counted: each is told by one share, by
    // its name.
    for (const QString &relative : passedOver) {
        if (m_options.shard && !m_options.shard->takes(relative))
            continue;
        const QString file = QDir::toNativeSeparators(folder + QLatin1Char('/') + relative);
        if (m_options.copyMp3 && relative.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive)) {
            const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
            m_gathering.copies.push_back({file, treeFolder, relative.left(slash + 1)});
        } else {
            m_gathering.passedOver << file;
        }
    }
    for (qsizetype i = 0; i < relatives.size(); ++i) {
        const QString &relative = relatives.at(i);
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        FoundInput input;
        input.file = QDir::toNativeSeparators(folder + QLatin1Char('/') + relative);
        input.track.treeFolder = treeFolder;
        input.track.relativeFolder = relative.left(slash + 1);
        input.track.recordName = relative;
        input.track.fromFolder = true;
        if (m_options.shard)
            input.share = {treeFolder + relative, input.file, sizes[size_t(i)]};
        found(std::move(input));
    }
}

void Gatherer::gatherBatchFile(const QString &path, const QString &shown)
{
    if (!m_options.readBatchFiles) {
        m_gathering.batchFiles << path;
        return;
    }
    std::vector<TrackPtr> batch = BatchFile::ReadBatchFile(path, m_options.stop);
    if (stopped(m_options))
        return; // the reading ended part way
    if (batch.empty())
        m_gathering.refused.append({shown, QStringLiteral("no tracks read from this batch file")});
    for (TrackPtr &track : batch) {
        FoundInput input;
        const QString inputPath = track->inputPath();
        input.track.track = std::move(track);
        input.track.recordName = inputPath;
        input.track.fromBatchFile = true;
        if (m_options.shard) {
            // The batch file names its inputs; a shared run looks up their
            // sizes (one stat() each, as a folder's files get).
            const QFileInfo info(inputPath);
            input.share = {inputPath, inputPath, info.isFile() ? info.size() : -1};
        }
        found(std::move(input));
    }
}

void Gatherer::gatherFile(const QString &path, qint64 size)
{
    FoundInput input;
    input.file = QDir::toNativeSeparators(path);
    input.track.recordName = QFileInfo(path).fileName();
    if (m_options.shard)
        input.share = {input.track.recordName, input.file, size};
    found(std::move(input));
}

void Gatherer::found(FoundInput input)
{
    if (m_options.shard)
        m_found.push_back(std::move(input));
    else
        make(input);
}

void Gatherer::make(FoundInput &input)
{
    GatheredTrack &gathered = input.track;
    if (!gathered.track) {
        if (gathered.fromFolder && m_options.checkFolderFiles) {
            if (const InputIntake intake = intakeOf(input.file); !intake.isTrack()) {
                m_gathering.refused.append({input.file, intake.reason});
                return;
            }
        }
        gathered.track = MakeTrackFromFile(input.file);
        if (gathered.fromFolder)
            gathered.track->setTreeFolder(gathered.treeFolder + gathered.relativeFolder);
    }
    m_gathering.tracks.push_back(std::move(gathered));
}

void Gatherer::finish()
{
    if (!m_options.shard || m_found.empty())
        return;
    std::vector<CollectionShard::Input> inputs;
    inputs.reserve(m_found.size());
    for (const FoundInput &input : m_found)
        inputs.push_back(input.share);
    const std::vector<int> shares = CollectionShard::sharesBySize(inputs, m_options.shard->count);
    for (size_t i = 0; i < m_found.size(); ++i) {
        if (shares[i] == m_options.shard->index)
            make(m_found[i]);
    }
    m_found.clear();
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
    Gatherer gatherer(options, gathering);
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
        if (intake.kind == InputKind::NotAFile && QFileInfo(path).isDir())
            gatherer.gatherFolder(path);
        else if (intake.kind == InputKind::BatchFile)
            gatherer.gatherBatchFile(path, given);
        else if (!intake.isTrack())
            gathering.refused.append({given, intake.reason});
        else
            gatherer.gatherFile(path, intake.size);
    }
    gathering.stopped = stopped(options);
    // A stopped gathering has not seen every input, so no share can be told.
    if (!gathering.stopped)
        gatherer.finish();
    return gathering;
}
