#pragma once

#include "options/EncodeChoices.h"
#include "tracks/CollectionShard.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What `marlisk --encode ...` asks for: every choice of the run (the stored
// defaults with the switches over them), the FILE arguments, or --help.
struct EncodeRequest
{
    EncodeChoices choices;
    std::optional<CollectionShard> shard;
    QStringList files;
    bool help = false;
    // The settings whose switches were given (by the table's names).
    QSet<QByteArray> given;
    bool isGiven(const char *name) const { return given.contains(QByteArray(name)); }
};

struct ParsedRequest
{
    std::optional<EncodeRequest> request;
    QString error; // "bad bit rate 'x' (8 to 320 kbit/s)" when there is no request
};

// The switches come from the option table; arguments as main() got them,
// the program name first. undecodable maps arguments whose bytes did not
// survive decoding to how their bytes are shown.
ParsedRequest parseEncodeRequest(const QStringList &arguments, const EncodeChoices &defaults,
                                 const QHash<QString, QString> &undecodable = {});

// The choices a command starts from: the main window's stored settings where
// the option table says the command line takes them, its own defaults
// otherwise (and where nothing usable is stored).
EncodeChoices storedEncodeChoices();
