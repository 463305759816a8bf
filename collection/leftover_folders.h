#pragma once
// The working folders that a killed collection run left, removed by the next collection run before
// it starts, and told on standard error: wherever they may be, in the memory folders of the user's
// runtime folder and of /dev/shm, in the output folders, and in the scratch folder of a check.

#include <vector>

#include "collection/archive_list.h"

/// Remove the leftovers where memory folders are made, in each output folder of the entries
/// and, for a check (`check`), in the scratch folder, once a folder; say how many were removed
/// where, "koveltra: removed 3 working folders left by a killed batch in DIR".
void remove_leftover_folders(const archive_list &archives, bool check);
