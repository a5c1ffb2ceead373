#include "cli/EncodeRequest.h"

#include "cli/WatchRun.h"
#include "options/EncodeOptionTable.h"
#include "settings/FormStorage.h"
#include "settings/MainSettings.h"
#include "settings/SettingsLocation.h"
#include "tracks/InputIntake.h"
#include "tracks/OutputNaming.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <memory>

namespace {

using EncodeOptionTable::Setting;

QStringList namesOf(const Setting &setting)
{
    QStringList names;
    if (setting.shortSwitch)
        names << QString::fromLatin1(setting.shortSwitch);
    if (setting.longSwitch)
        names << QString::fromLatin1(setting.longSwitch);
    return names;
}

QString noTwinOf(const Setting &setting)
{
    return QStringLiteral("no-") + QString::fromLatin1(setting.longSwitch);
}

// The parser of every switch of the table, and --encode and --help.
void addSwitches(QCommandLineParser &parser)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addOption(QCommandLineOption(QStringLiteral("encode")));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    for (const Setting &setting : EncodeOptionTable::settings()) {
        if (!setting.hasSwitch())
            continue;
        const bool takesValue = setting.kind != EncodeOptionTable::Kind::Check;
        parser.addOption(
            QCommandLineOption(namesOf(setting), QString(), takesValue ? QStringLiteral("VALUE") : QString()));
        if (setting.hasNoTwin())
            parser.addOption(QCommandLineOption(noTwinOf(setting)));
    }
}

// "-b, -V and --abr": the switches that each choose a quality mode.
QString modeSwitches()
{
    QStringList names;
    for (const Setting &setting : EncodeOptionTable::settings()) {
        if (setting.selectsMode >= 0 && setting.hasSwitch())
            names << (setting.shortSwitch ? QLatin1Char('-') + QString::fromLatin1(setting.shortSwitch)
                                          : setting.switchText());
    }
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

// Sets what one setting's switches say over the defaults; an error when they
// contradict each other or give no value of the setting.
QString applySwitch(const QCommandLineParser &parser, const Setting &setting, EncodeChoices &choices)
{
    const QString name = namesOf(setting).constLast();
    const bool given = parser.isSet(name);
    if (setting.hasNoTwin()) {
        const bool off = parser.isSet(noTwinOf(setting));
        if (given && off)
            return QStringLiteral("--%1 and --%2 contradict each other").arg(name, noTwinOf(setting));
        if (given || off)
            setting.set(choices, given != setting.switchNegates);
        return QString();
    }
    if (!given)
        return QString();
    if (setting.kind == EncodeOptionTable::Kind::Check) {
        setting.set(choices, !setting.switchNegates);
        return QString();
    }
    const QString text = parser.value(name);
    const std::optional<QVariant> value = setting.valueOfSwitchText(text);
    if (!value)
        return setting.badValueMessage(text);
    setting.set(choices, *value);
    if (setting.selectsMode >= 0)
        choices.quality.mode = EncodeQuality::Mode(setting.selectsMode);
    return QString();
}

// The checks of values that name files or follow a syntax of their own.
QString checkRunChoices(EncodeRequest &request, const QHash<QString, QString> &undecodable)
{
    EncodeChoices &choices = request.choices;
    if (!choices.outputFolder.isEmpty()) {
        if (undecodable.contains(choices.outputFolder))
            return QStringLiteral("output folder '%1': %2")
                .arg(undecodable.value(choices.outputFolder), nameNotUtf8Reason());
        const QFileInfo folder(choices.outputFolder);
        if (!folder.isDir())
            return QStringLiteral("no such folder '%1'").arg(choices.outputFolder);
        choices.outputFolder = folder.absoluteFilePath() + QLatin1Char('/');
    }
    if (!choices.namePattern.isEmpty()) {
        if (const QString error = OutputNaming::patternError(choices.namePattern); !error.isEmpty())
            return QStringLiteral("bad --pattern '%1': %2").arg(choices.namePattern, error);
    }
    if (!choices.shard.isEmpty()) {
        request.shard = CollectionShard::parse(choices.shard);
        if (!request.shard)
            return QStringLiteral("bad --shard '%1' (K/N, 1 <= K <= N, as 2/4)").arg(choices.shard);
    }
    if (choices.prune) {
        // Pruning compares OUT with the inputs that are there now: it needs
        // both, and must never take a changed input's MP3 for a stray one.
        if (choices.outputFolder.isEmpty())
            return QStringLiteral("--prune needs --output-dir OUT");
        if (choices.existing != ExistingMp3Policy::Update)
            return QStringLiteral("--prune needs --existing update");
        // A share sees only its own inputs; another share's MP3s would look
        // like strays.
        if (request.shard)
            return QStringLiteral("--prune cannot be used with --shard (run it once without --shard)");
    }
    if (choices.copyMp3 && choices.outputFolder.isEmpty())
        return QStringLiteral("--copy-mp3 needs --output-dir OUT");
    if (request.files.isEmpty())
        return QStringLiteral("no FILE to encode");
    if (choices.watch) {
        if (choices.dryRun)
            return QStringLiteral("--watch and --dry-run contradict each other (a dry run only says what a run "
                                  "would do)");
        if (request.shard)
            return QStringLiteral("--watch and --shard contradict each other (a share cannot tell which new files "
                                  "are its own)");
        if (WatchRun::foldersOf(request.files, undecodable).isEmpty())
            return QStringLiteral("--watch needs a folder among FILE (single files and batch files are not watched)");
    }
    return QString();
}

} // namespace

ParsedRequest parseEncodeRequest(const QStringList &arguments, const EncodeChoices &defaults,
                                 const QHash<QString, QString> &undecodable)
{
    QCommandLineParser parser;
    addSwitches(parser);
    if (!parser.parse(arguments))
        return {std::nullopt, parser.errorText()};
    EncodeRequest request;
    if (parser.isSet(QStringLiteral("help"))) {
        request.help = true;
        return {request, QString()};
    }
    request.choices = defaults;
    int modesGiven = 0;
    for (const Setting &setting : EncodeOptionTable::settings()) {
        if (!setting.hasSwitch())
            continue;
        const bool given =
            parser.isSet(namesOf(setting).constLast()) || (setting.hasNoTwin() && parser.isSet(noTwinOf(setting)));
        if (given)
            request.given.insert(QByteArray(setting.name));
        if (setting.selectsMode >= 0 && given)
            ++modesGiven;
        if (const QString error = applySwitch(parser, setting, request.choices); !error.isEmpty())
            return {std::nullopt, error};
    }
    if (modesGiven > 1)
        return {std::nullopt, QStringLiteral("%1 contradict each other (choose one)").arg(modeSwitches())};
    request.files = parser.positionalArguments();
    if (const QString error = checkRunChoices(request, undecodable); !error.isEmpty())
        return {std::nullopt, error};
    return {request, QString()};
}

EncodeChoices storedEncodeChoices()
{
    EncodeChoices choices = EncodeOptionTable::defaultChoices(EncodeOptionTable::For::CommandLine);
    const SettingsValues values =
        MainSettings::formStorage(SettingsLocation::standard()).file().read(MainSettings::Section);
    for (const Setting &setting : EncodeOptionTable::settings()) {
        if (!setting.commandLineTakesStored || !setting.set)
            continue;
        const auto stored = values.constFind(storedValueName(setting.storedEntry()));
        if (stored == values.cend())
            continue;
        if (const std::optional<QVariant> value = setting.valueOfStoredText(trimmedText(stored.value())))
            setting.set(choices, *value);
    }
    return choices;
}
