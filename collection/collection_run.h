#pragma once
// The collection form: `koveltra [OPTIONS] ARCHIVE...` converts each archive through the
// dialogue, N at once, and reports each in argument order.

#include <string>
#include <string_view>
#include <vector>

struct collection_texts {
  std::string_view help;    // for --help anywhere on the line
  std::string_view version; // for --version
};

/// Run the collection form for argv[1..]; the exit code: 0 every archive converted (damaged ones
/// too, unless --strict) or skipped, 1 any failed, 2 a usage error or a stop by a signal.
int run_collection(const std::vector<std::string> &arguments, const collection_texts &texts);
