#pragma once

#include <QString>

#include <optional>

// One share of a collection encoded on several machines at once ("--shard
// K/N"): every machine lists the same tree and takes the inputs whose relative
// path falls into its share. No machine talks to another: the share of a path
// is a fixed hash of its UTF-8 bytes, so all of them agree, and every input
// belongs to exactly one share.
struct CollectionShard
{
    int index = 1; // K, 1 to count
    int count = 1; // N

    // "K/N" with 1 <= K <= N (blanks around the numbers are not allowed);
    // nothing for any other text.
    static std::optional<CollectionShard> parse(const QString &text);

    // The share (1 to count) a relative path belongs to: FNV-1a (32 bits) of
    // its UTF-8 bytes, modulo count, plus one.
    static int shareOf(const QString &relativePath, int count);

    bool takes(const QString &relativePath) const { return shareOf(relativePath, count) == index; }
};
