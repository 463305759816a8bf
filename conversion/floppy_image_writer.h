#pragma once
// The floppy image writer: the 256-byte sector buffer and the image file on channel 2.

#include <array>
#include <cstdint>

inline constexpr int image_channel = 2;
inline constexpr int sector_bytes = 256;

/// Make the sector buffer 256 blanks.
void init_sector_buffer();
/// Store a byte value (0..255) at a position (1..256); fails with "Illegal function call".
void put_sector_byte(int16_t position, int16_t value);
/// Append the 256 bytes of the sector buffer to the image file.
void append_sector();
/// How many sectors `append_sector` has appended in this run.
long appended_sector_count();
/// The sector buffer as it stands.
const std::array<uint8_t, sector_bytes> &sector_buffer();
