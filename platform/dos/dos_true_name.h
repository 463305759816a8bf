#pragma once
// 60h: the full name of a typed name, the one resolution of every program.

#include <string>
#include <string_view>

#include "platform/dos/dos_errors.h"

/// A typed name as DOS names it on every call: the name that the file services resolve.
struct dos_full_name {
  std::string name;      // "C:\DIR\GAME.FD": drive, path from the root, 8.3 components, A-Z
  bool wildcard = false; // the last component holds "*" or "?"
  uint16_t error = dos_error::none; // invalid_drive: 47h refused it; path_not_found: a bad name
};
/// 60h: the full name of a typed name, by the text alone: the current drive and directory,
/// "." and ".." applied without looking at the disk, every component cut to 8.3, a-z upper
/// case. Create, open, delete, find first and exec resolve every name they are given this way.
dos_full_name dos_true_name(std::string_view typed);
