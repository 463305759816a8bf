#pragma once
// The file-name rules: the full name DOS is given for a typed name.

#include <string>
#include <string_view>

struct full_name_result {
  std::string name; // "C:\DIR\NAME.EXT", at most 128 characters
  bool wildcard = false;
};

/// The full name DOS is given for a typed name; fails with "Bad file name" or
/// "Device unavailable".
full_name_result full_file_name(std::string_view text);
