/*
 * Checks the words of the command line and then tells, by a record's index, whether they select
 * it. `ok` is set last, so an early return leaves it false even when other fields are already
 * filled.
 */
#include "tools/sapfs/sapfs_arguments.h"

#include "tools/sapfs/sap_archive.h"

namespace {

std::optional<int> decimal_in_range(const std::string &word, int lowest, int highest) {
  // At most three digits keep the value below 1000, so it cannot overflow; "0007" is refused.
  if (word.empty() || word.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

} // namespace

sapfs_arguments parse_sapfs_arguments(std::span<const std::string> words) {
  sapfs_arguments arguments;
  if (words.size() < 2 || words.size() > 4 || words[0] != "--dump") return arguments;
  arguments.archive = words[1];
  if (words.size() >= 3) {
    arguments.track = decimal_in_range(words[2], 0, 255);
    if (!arguments.track) return arguments;
  }
  if (words.size() == 4) {
    arguments.sector = decimal_in_range(words[3], 1, 255);
    if (!arguments.sector) return arguments;
  }
  arguments.ok = true;
  return arguments;
}

bool record_is_asked_for(const sapfs_arguments &arguments, size_t index) {
  const auto per_track = static_cast<size_t>(sap_sectors_per_track);
  // Tracks count from 0 and sectors from 1: index 34 is track 2 (34 / 16), sector 3 (34 % 16 + 1).
  // A sector above 16 matches no record.
  if (arguments.track && index / per_track != static_cast<size_t>(*arguments.track)) return false;
  if (arguments.sector && index % per_track + 1 != static_cast<size_t>(*arguments.sector)) {
    return false;
  }
  return true;
}
