#pragma once
// The archives of a command line: each archive argument, and the .sap files of each folder
// argument in name order (with its subfolders' when recursive); each with its image's folder
// and name, and the outcome of those that cannot be converted (missing, not a file, two of them
// making one image). An archive or a folder named twice is listed once.

#include <string>
#include <vector>

#include "collection/archive_list.h"

struct archive_listing {
  archive_list archives;
  long long archives_below = 0; // .sap files in subfolders of folder arguments, left without -r
};

/// The entries of the arguments in order; `output_folder` is -o's ("" for beside each archive),
/// under which the images of a recursive folder mirror its tree; with `join_faces`, the two
/// faces of a disk make one entry.
archive_listing list_archive_entries(const std::vector<std::string> &arguments,
                                     const std::string &output_folder, bool recursive,
                                     bool join_faces = false);
