#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// One share of a collection encoded on several machines at once ("--shard
// K/N"): every machine lists the same tree and takes the inputs that fall into
// its share. No machine talks to another: the shares are worked out from the
// list of inputs and their sizes alone, so all of them agree, and every input
// belongs to exactly one share.
struct CollectionShard
{
    int index = 1; // K, 1 to count
    int count = 1; // N

    // "K/N" with 1 <= K <= N (blanks around the numbers are not allowed);
    // nothing for any other text.
    static std::optional<CollectionShard> parse(const QString &text);

    // An input of a shared run, as sharesBySize weighs it.
    struct Input
    {
        // What places it in the collection's order: the same text on every
        // machine (a folder's file as "Music/a/b/x.flac", the folder
        // argument's own name and the path below it; a file argument's name;
        // a batch file track's input path as the batch file gives it).
        QString key;
        // Tells apart two inputs of one key (two folders of one name given
        // together): the full path.
        QString path;
        qint64 size = -1; // bytes; negative when unknown
    };

    // The share (1 to count) of each input, in the order given, balanced by
    // size.
    //
    // The inputs are put in order (by key, then path, code unit by code unit)
    // and laid end to end by size; the
    // bytes are cut into count equal lengths, and each input goes to the
    // share its middle byte lies in. So every share is one run of the
    // collection in that order, and holds within the largest input's size of
    // an even part of the bytes.
    //
    // Why runs in order rather than the tightest fit (largest first, each to
    // the emptiest share): the machines of a shared run list the tree at
    // slightly different moments, and a file that arrives or grows in
    // between must not reshuffle the rest. Here it moves only the inputs
    // next to the cuts, by its own size (best fit would reassign every
    // smaller input); and an album's tracks, neighbours in the order, stay in
    // one share (and one album gain) unless a cut falls inside the album.
    //
    // An input of unknown size weighs as much as the average known input
    // (one byte when none is known, which balances by count); when every
    // known input is empty, all weigh alike too. The result depends on the
    // inputs as a set, not on their order.
    static std::vector<int> sharesBySize(const std::vector<Input> &inputs, int count);

    // The share (1 to count) of a relative path by its name alone: FNV-1a (32
    // bits) of its UTF-8 bytes, modulo count, plus one. For what a share
    // reports but does not encode (the files passed over), which has no
    // weight to balance.
    static int shareOf(const QString &relativePath, int count);

    bool takes(const QString &relativePath) const { return shareOf(relativePath, count) == index; }
};
