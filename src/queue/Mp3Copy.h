#pragma once

#include <QString>

#include <atomic>

// Copies an MP3 of a collection unchanged into the output tree: its bytes go
// to a temporary file beside the target and take the target's name only once
// they are all there and on disk, so a stopped or failed copy never leaves a
// part under the name (the MP3 output's own rules, see Mp3Output). The copy
// keeps its source's modification time, which tells a later update whether
// the source changed since. replace: whether a file at target may be replaced
// (the track decision allowed it). Returns why it failed, or empty.
QString copyMp3(const QString &source, const QString &target, bool replace, const std::atomic<bool> *stop = nullptr);
