#pragma once
// The plain records and numbers that DOS calls take and give, apart from the calls themselves,
// so that any file of the room can name them without reaching the services that use them.

#include <cstdint>

using dos_handle = uint16_t;

inline constexpr dos_handle stdin_handle = 0;
inline constexpr dos_handle stdout_handle = 1;
inline constexpr dos_handle stderr_handle = 2;

/// Ctrl-Z, DOS's end-of-file mark: what a redirected input gives at its end, and where the data
/// of a disk file read as text stops.
inline constexpr uint8_t dos_end_of_file_mark = 0x1A;

/// How a handle may be used (3Dh, AL).
inline constexpr uint8_t access_read = 0;
inline constexpr uint8_t access_write = 1;
inline constexpr uint8_t access_read_write = 2;

/// What 30h gives.
struct dos_version_number {
  uint8_t major;
  uint8_t minor;
};
