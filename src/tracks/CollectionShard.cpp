#include "tracks/CollectionShard.h"

#include <QByteArray>
#include <QRegularExpression>

std::optional<CollectionShard> CollectionShard::parse(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,9})/([0-9]{1,9})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    CollectionShard shard;
    shard.index = match.captured(1).toInt();
    shard.count = match.captured(2).toInt();
    if (shard.count < 1 || shard.index < 1 || shard.index > shard.count)
        return std::nullopt;
    return shard;
}

int CollectionShard::shareOf(const QString &relativePath, int count)
{
    // FNV-1a by hand: eight lines, and its value is fixed by its definition
    // (qHash is seeded per process, so machines would disagree).
    quint32 hash = 2166136261u;
    const QByteArray bytes = relativePath.toUtf8();
    for (const char byte : bytes) {
        hash ^= quint32(uchar(byte));
        hash *= 16777619u;
    }
    return int(hash % quint32(count > 0 ? count : 1)) + 1;
}
