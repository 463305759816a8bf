#pragma once
// The program's error codes: each selects one message of the fatal error report.

#include <cstdint>

using error_code = uint8_t;

namespace error {
inline constexpr error_code illegal_function_call = 5;
inline constexpr error_code overflow = 6;
inline constexpr error_code out_of_memory = 7;
inline constexpr error_code type_mismatch = 13;
inline constexpr error_code out_of_string_space = 14;
inline constexpr error_code device_timeout = 24;
inline constexpr error_code device_fault = 25;
inline constexpr error_code out_of_paper = 27;
inline constexpr error_code bad_file_name_or_number = 52;
inline constexpr error_code file_not_found = 53;
inline constexpr error_code file_already_open = 55;
inline constexpr error_code device_io_error = 57;
inline constexpr error_code disk_full = 61;
inline constexpr error_code input_past_end = 62;
inline constexpr error_code bad_file_name = 64;
inline constexpr error_code too_many_files = 67;
inline constexpr error_code device_unavailable = 68;
inline constexpr error_code permission_denied = 70;
inline constexpr error_code disk_not_ready = 71;
inline constexpr error_code disk_media_error = 72;
inline constexpr error_code path_file_access_error = 75;
inline constexpr error_code path_not_found = 76;
} // namespace error

/// The start-up messages: shown without the location part and without the key prompt.
enum class startup_message {
  requires_dos_2_10,  // "Requires DOS 2.10 or later"
  out_of_memory,      // "Out of memory"
  memory_arena_error, // "DOS memory-arena error"
  far_heap_corrupt,   // "Far heap corrupt"
};
