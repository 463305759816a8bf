#pragma once
// The program's error codes, each with the message of the fatal error report it selects.

#include <cstdint>

using error_code = uint8_t;

// Each error code with its name and its message, in one list: `entry(name, code, message)`.
// clang-format off
#define KOVELTRA_ERROR_CODES(entry) \
  entry(illegal_function_call, 5, "Illegal function call")      \
  entry(overflow, 6, "Overflow")                                \
  entry(out_of_memory, 7, "Out of memory")                      \
  entry(type_mismatch, 13, "Type mismatch")                     \
  entry(out_of_string_space, 14, "Out of string space")         \
  entry(device_timeout, 24, "Device timeout")                   \
  entry(device_fault, 25, "Device fault")                       \
  entry(out_of_paper, 27, "Out of paper")                       \
  entry(bad_file_name_or_number, 52, "Bad file name or number") \
  entry(file_not_found, 53, "File not found")                   \
  entry(file_already_open, 55, "File already open")             \
  entry(device_io_error, 57, "Device I/O error")                \
  entry(disk_full, 61, "Disk full")                             \
  entry(input_past_end, 62, "Input past end of file")           \
  entry(bad_file_name, 64, "Bad file name")                     \
  entry(too_many_files, 67, "Too many files")                   \
  entry(device_unavailable, 68, "Device unavailable")           \
  entry(permission_denied, 70, "Permission denied")             \
  entry(disk_not_ready, 71, "Disk not ready")                   \
  entry(disk_media_error, 72, "Disk-media error")               \
  entry(path_file_access_error, 75, "Path/File access error")   \
  entry(path_not_found, 76, "Path not found")
// clang-format on

namespace error {
#define KOVELTRA_ERROR_CONSTANT(name, code, message) inline constexpr error_code name = code;
KOVELTRA_ERROR_CODES(KOVELTRA_ERROR_CONSTANT)
#undef KOVELTRA_ERROR_CONSTANT
} // namespace error

/// The start-up messages: shown without the location part and without the key prompt.
enum class startup_message {
  requires_dos_2_10,  // "Requires DOS 2.10 or later"
  out_of_memory,      // "Out of memory"
  memory_arena_error, // "DOS memory-arena error"
  far_heap_corrupt,   // "Far heap corrupt"
};
