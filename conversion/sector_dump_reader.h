#pragma once
// The sector dump reader: the block loop over the dump file on channel 1.

#include <cstdint>

inline constexpr int dump_channel = 1;

/// Convert the sector blocks of the dump file, appending each sector and showing its progress
/// line; `line_count` counts every line read (it wraps as a signed 16-bit value).
void read_sector_blocks(int16_t &line_count);
/// -1 when the dump file has nothing more to read, else 0; consumes nothing.
int16_t dump_at_end();
