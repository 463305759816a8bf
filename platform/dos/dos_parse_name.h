#pragma once
// 29h: one file name parsed into a file control block.

#include <cstddef>
#include <cstdint>
#include <string_view>

/// A file control block as far as function 29h fills it.
struct dos_fcb {
  uint8_t drive = 0; // 0 = default, 1 = A:, ...
  char name[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  char extension[3] = {' ', ' ', ' '};
};
/// 29h: parse one file name from `text` at `position` into `fcb`; `control` bit 0 skips leading
/// separators, bits 1-3 keep the drive, name and extension already in the block when the text
/// has none. Returns AL (0 no wildcard, 1 wildcard, FFh bad drive) and moves `position` past
/// what was parsed.
uint8_t dos_parse_file_name(std::string_view text, size_t &position, uint8_t control, dos_fcb &fcb);
