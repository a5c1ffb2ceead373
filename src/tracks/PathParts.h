#pragma once

#include <QString>

// How this program splits a path into its folder part and its file-name part:
// at the last "/" here, where ":" and "\" are ordinary characters in names; at
// the last "\" or ":" on Windows builds. The track record, the details panel
// and the WAV information component all split paths this way.

// Length of the folder part: up to and including the last folder delimiter;
// 0 when the path has none.
qsizetype folderPartLength(const QString &path);
