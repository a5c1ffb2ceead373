#include "tracks/CollectionShard.h"

#include <QByteArray>
#include <QRegularExpression>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>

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

std::vector<int> CollectionShard::sharesBySize(const std::vector<Input> &inputs, int count)
{
    std::vector<int> shares(inputs.size(), 1);
    if (count <= 1 || inputs.empty())
        return shares;

    // The collection's order, the same whatever order the arguments came in:
    // by UTF-16 code units, which every machine compares alike (a locale's
    // collation need not), and which keeps the paths below one folder
    // together, as any order of texts keeps those of one beginning together.
    std::vector<size_t> order(inputs.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&inputs](size_t a, size_t b) {
        const Input &x = inputs[a];
        const Input &y = inputs[b];
        if (x.key != y.key)
            return x.key < y.key;
        if (x.path != y.path)
            return x.path < y.path;
        return x.size < y.size;
    });

    // The weights: the sizes, an unknown one as the average known size.
    std::uint64_t known = 0;
    std::uint64_t knownCount = 0;
    for (const Input &input : inputs) {
        if (input.size >= 0) {
            known += std::uint64_t(input.size);
            ++knownCount;
        }
    }
    const std::uint64_t unknownWeight =
        knownCount > 0 && known > 0 ? std::max<std::uint64_t>(known / knownCount, 1) : 1;
    const bool byCount = known == 0;
    std::vector<std::uint64_t> weights(inputs.size());
    std::uint64_t total = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        weights[i] = byCount ? 1 : inputs[i].size >= 0 ? std::uint64_t(inputs[i].size) : unknownWeight;
        total += weights[i];
    }

    // The middle of input i lies at (2 * before + weight) / 2 of 2 * total
    // halves; its share is floor(middle * count / total). In integers, halved
    // alike while the product could overflow (petabytes cut into a million
    // shares), so every machine gets the same figures.
    const std::uint64_t n = std::uint64_t(count);
    std::uint64_t whole = total * 2;
    int shift = 0;
    while ((whole >> shift) > std::numeric_limits<std::uint64_t>::max() / n)
        ++shift;
    whole >>= shift;
    std::uint64_t before = 0;
    for (const size_t i : order) {
        const std::uint64_t middle = (before * 2 + weights[i]) >> shift;
        const std::uint64_t share = whole > 0 ? middle * n / whole : 0;
        shares[i] = int(std::min<std::uint64_t>(share, n - 1)) + 1;
        before += weights[i];
    }
    return shares;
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
