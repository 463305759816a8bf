#pragma once
// DOS error codes (INT 21h, AX after a failed call; also the extended error of function 59h) and
// the critical-error codes that DOS hands to INT 24h in the low byte of DI. Numbers are DOS's own.

#include <cstdint>

namespace dos_error {
inline constexpr uint16_t none = 0x00;
inline constexpr uint16_t invalid_function = 0x01;
inline constexpr uint16_t file_not_found = 0x02;
inline constexpr uint16_t path_not_found = 0x03;
inline constexpr uint16_t too_many_open_files = 0x04; // no free handle
inline constexpr uint16_t access_denied = 0x05;
inline constexpr uint16_t invalid_handle = 0x06;
inline constexpr uint16_t arena_trashed = 0x07; // memory control blocks destroyed
inline constexpr uint16_t not_enough_memory = 0x08;
inline constexpr uint16_t invalid_block = 0x09; // memory block address not recognised
inline constexpr uint16_t bad_environment = 0x0A;
inline constexpr uint16_t bad_format = 0x0B;
inline constexpr uint16_t invalid_access = 0x0C;
inline constexpr uint16_t invalid_drive = 0x0F;
inline constexpr uint16_t no_more_files = 0x12;
inline constexpr uint16_t write_protect =
    0x13; // extended errors 13h..1Fh mirror the critical codes
inline constexpr uint16_t general_failure = 0x1F;
inline constexpr uint16_t sharing_violation = 0x20;
inline constexpr uint16_t lock_violation = 0x21;
inline constexpr uint16_t cannot_make = 0x52; // directory entry cannot be created (directory full)
inline constexpr uint16_t fail_on_int24 = 0x53;
} // namespace dos_error

namespace critical_error {
inline constexpr uint8_t write_protect = 0x00;
inline constexpr uint8_t unknown_unit = 0x01;
inline constexpr uint8_t not_ready = 0x02;
inline constexpr uint8_t unknown_command = 0x03;
inline constexpr uint8_t crc_error = 0x04;
inline constexpr uint8_t bad_request = 0x05;
inline constexpr uint8_t seek_error = 0x06;
inline constexpr uint8_t unknown_media = 0x07;
inline constexpr uint8_t sector_not_found = 0x08;
inline constexpr uint8_t out_of_paper = 0x09;
inline constexpr uint8_t write_fault = 0x0A;
inline constexpr uint8_t read_fault = 0x0B;
inline constexpr uint8_t general_failure = 0x0C;
} // namespace critical_error
