#pragma once
// The working folders that a killed batch left in the output folders, removed by the next
// batch there before it starts, and told on standard error.

#include <vector>

#include "collection/conversion_job.h"

/// Remove the leftovers in each output folder of the entries, once a folder; say how many were
/// removed where, "koveltra: removed 3 working folders left by a killed batch in DIR".
void remove_leftover_folders(const std::vector<archive_entry> &entries);
