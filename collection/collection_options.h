#pragma once
// The command line of the collection form, read without side effects.
//
//   koveltra [-o DIR] [-j N] [-n] [--strict] [-r] [-q] [-v] [--join-faces] [--json]
//            [--check | --dry-run] ARCHIVE|FOLDER...
//
// Options and archives may come in any order; "--" ends the options.

#include <functional>
#include <string>
#include <vector>

struct collection_options {
  std::vector<std::string> archives; // the archive and folder arguments, in order
  std::string output_folder;         // -o DIR; "" puts each image beside its archive
  int jobs = 0;                      // -j N; 0 for the processors online
  bool no_clobber = false;           // -n: an existing image is kept, the archive skipped
  bool strict = false;               // a damaged (bad CRC) conversion counts as failed
  bool quiet = false;                // -q: no progress bar
  bool recursive = false;            // -r: a folder stands for its whole tree
  bool verbose = false;              // -v: the dialogue's closing line on each report line
  bool join_faces = false;           // the two faces of a disk make one image
  bool json = false;                 // the report as JSON lines
  bool check = false;                // convert, keep no image
  bool dry_run = false;              // convert nothing: what a run would do
  bool help = false;                 // --help or -h anywhere
  bool version = false;              // --version or -V anywhere
  std::string usage_error;           // what is wrong with the line, "" when nothing
};

/// Whether a word names an existing file or folder.
using path_test = std::function<bool(const std::string &)>;

/// The options of argv[1..]. After the first archive, a word that `names_a_path` is an archive
/// even when it starts with "-" (a shell's *.sap over "-x.sap"); an unknown option that names
/// one gets the hint of "--".
collection_options parse_collection_options(const std::vector<std::string> &arguments,
                                            const path_test &names_a_path = {});
