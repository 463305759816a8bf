#pragma once
// The sector dump reader: lines of the dump file on channel 1, the block loop.

#include <cstdint>
#include <string>

inline constexpr int dump_channel = 1;

/// Convert the sector blocks of the dump file, appending each sector and showing its progress
/// line; `line_count` counts every line read (it wraps as a signed 16-bit value).
void read_sector_blocks(int16_t &line_count);
/// The next line of the dump file; fails with "Input past end of file" when nothing is left.
std::string read_dump_line();
/// -1 when the dump file has nothing more to read, else 0; consumes nothing.
int16_t dump_at_end();
/// Give the current dump line's bytes back to the string store and forget it (a fresh run).
void forget_dump_line();
