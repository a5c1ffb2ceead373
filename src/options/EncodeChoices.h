#pragma once

#include "options/BladeOptionSet.h"
#include "options/EncodeQuality.h"

#include <QMetaType>
#include <QString>

// What becomes of a file that already exists at a track's MP3 name.
enum class ExistingMp3Policy
{
    Replace, // the window's rule and --existing replace: replaced once the new MP3 is complete
    Skip,    // the track leaves the Queue unencoded, its input and that MP3 untouched
    Rename,  // the new MP3 takes the first free name: "name (2).mp3", "name (3).mp3", ...
    Update,  // replaced when its input changed since it was made, otherwise skipped
};

// Every choice a run of encodes is made with, whoever made it: the window's
// settings pages and details panel, or the command line's switches. Each
// field is the value of one or more rows of the option table
// (EncodeOptionTable), which also gives the defaults.
struct EncodeChoices
{
    BladeOptionSet bladeOptions;    // the "Blade" page's check boxes that stand for encoder options
    bool deletePermanently = false; // "Delete Permanently (No Trash)"
    int bitRate = 128;              // kbit/s of a constant-bit-rate encode
    EncodeQuality quality;          // how the bits are spent, and ReplayGain
    int encodeAtOnce = 1;           // tracks encoded at the same time
    QString namePattern;            // empty: each MP3 keeps the name its input gives it
    QString outputFolder;           // empty: each MP3 goes where its track says
    ExistingMp3Policy existing = ExistingMp3Policy::Skip;
    bool coverFromFolder = false; // an input without a picture takes its folder's cover image
    // An update run into an output folder also removes the MP3s there that
    // were made from an input of its folders that is gone (MirrorPrune).
    bool prune = false;
    // The MP3s of an input folder are copied unchanged into the output tree.
    bool copyMp3 = false;
    // Only the command line has these.
    bool dryRun = false;
    QString shard;        // "K/N", or empty for every input
    bool verbose = false; // list each file of a folder that was passed over
    bool watch = false;   // after the run, encode what arrives in the folder arguments
};

Q_DECLARE_METATYPE(EncodeChoices)
