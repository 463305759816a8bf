#pragma once
// Find first and next (4Eh, 4Fh) and the disk transfer area (1Ah).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos_result.h"

/// The disk transfer area that find first and next fill, as DOS lays it out.
struct dos_transfer_area {
  uint8_t reserved[21];
  uint8_t attribute;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13]; // "NAME.EXT", zero-terminated
};
/// 1Ah.
void dos_set_transfer_area(dos_transfer_area *area);
/// 4Eh: the first match of a pattern with "*" and "?" in its last component.
dos_result dos_find_first(std::string_view pattern, uint16_t attributes);
/// 4Fh: the next match of the search held in the transfer area.
dos_result dos_find_next();

/// A file name in a DOS folder as written ("C:\TOOLS", "Z:", "" for the current directory):
/// "\" put between them where the folder does not end in one or in a drive's ":".
std::string dos_name_in_folder(std::string folder, std::string_view file_name);
/// The name as find first lists it (1Ah to an area of its own, then 4Eh with no attributes):
/// the directory part of `name` joined to the name found; nothing when it lists none.
std::optional<std::string> dos_listed_name(std::string_view name);

// --- Inside the DOS room ------------------------------------------------------------------------

/// Forget every search in progress and the transfer area.
void reset_searches();
