#pragma once
// The tool's command line: --dump ARCHIVE [TRACK [SECTOR]].

#include <optional>
#include <span>
#include <string>

/// What the words after the program name ask for. `ok` is false for anything else (no words,
/// --help, an unknown command, a TRACK or SECTOR that is not a decimal number in range).
struct sapfs_arguments {
  bool ok = false;
  std::string archive;
  std::optional<int> track;  // 0..255
  std::optional<int> sector; // 1..255
};

/// Read the words of the command line.
sapfs_arguments parse_sapfs_arguments(std::span<const std::string> words);
/// Whether the record at `index` (track-major, 16 sectors a track) is one that was asked for.
bool record_is_asked_for(const sapfs_arguments &arguments, size_t index);
