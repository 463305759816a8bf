#pragma once
// Find first and next (4Eh, 4Fh) and the disk transfer area (1Ah).

#include <cstdint>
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

// --- Inside the DOS room ------------------------------------------------------------------------

/// Forget every search in progress and the transfer area.
void reset_searches();
