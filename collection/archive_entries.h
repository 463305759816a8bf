#pragma once
// The archives of a command line: each archive argument, and the .sap files directly in each
// folder argument in name order; each with its image's folder and name, and the outcome of
// those that cannot be converted (missing, not a file, two of them making one image).

#include <string>
#include <vector>

#include "collection/conversion_job.h"

/// The entries of the arguments in order; `output_folder` is -o's ("" for beside each archive);
/// with `join_faces`, the two faces of a disk make one entry.
std::vector<archive_entry> list_archive_entries(const std::vector<std::string> &arguments,
                                                const std::string &output_folder,
                                                bool join_faces = false);
