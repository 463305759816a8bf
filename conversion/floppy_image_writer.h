#pragma once
// The floppy image writer: the sector buffer (256 bytes, or 128 for a single-density disk the
// dialogue is told of) and the image file on channel 2.

#include <cstdint>
#include <span>

inline constexpr int image_channel = 2;
inline constexpr int sector_bytes = 256; // the largest sector, the DOS program's

/// Make the sector buffer blanks, as many as a sector of the dump geometry holds.
void init_sector_buffer();
/// Store a byte value (0..255) at a position (1 to the sector's bytes); fails with "Illegal
/// function call".
void put_sector_byte(int16_t position, int16_t value);
/// Store `bytes` at positions `first_position`, `first_position` + 1, ... of the sector buffer,
/// as that many `put_sector_byte` calls would; fails with "Illegal function call" when the run
/// does not lie within the sector buffer.
void put_sector_run(int16_t first_position, std::span<const uint8_t> bytes);
/// Append the bytes of the sector buffer to the image file.
void append_sector();
/// How many sectors `append_sector` has appended in this run.
long appended_sector_count();
/// No sector buffer claimed and none appended, as at a program's start (for a test).
void reset_image_writer();
