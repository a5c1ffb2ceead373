#pragma once

#include "settings/SettingsFile.h"

class RecentFiles;

// The recent batch files in their own sub-key: "Item_0" (the most recent) to
// "Item_9", each a full path. Each entry could have a number in "User_%d";
// none is ever attached, so those values are never written.
QString recentFileItemName(int position);

// Loads "Item_9" down to "Item_0", each non-empty one put at the top, a path
// already listed (letter case ignored) moving up instead; so "Item_0" ends at
// the top. Replaces what the list held.
void loadRecentFiles(RecentFiles &list, const SettingsValues &values);

// Deletes the sub-key, then writes one "Item_%d" per entry; an empty list
// leaves no sub-key.
void saveRecentFiles(SettingsChanges &changes, const QString &section, const RecentFiles &list);
