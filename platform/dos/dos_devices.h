#pragma once
// The character devices: the device information word and output status (44h), and the
// console, null and absent devices as open files.

#include <cstdint>
#include <span>

#include "platform/dos/dos_device_names.h"
#include "platform/dos/dos_handles.h"
#include "platform/dos/dos_result.h"

inline constexpr uint16_t device_is_console_input = 0x0001;
inline constexpr uint16_t device_is_console_output = 0x0002;
inline constexpr uint16_t device_is_null = 0x0004;
inline constexpr uint16_t device_is_clock = 0x0008;
inline constexpr uint16_t device_raw_mode = 0x0020;
inline constexpr uint16_t device_at_eof = 0x0040; // for devices: not at end of input when clear
inline constexpr uint16_t device_is_character = 0x0080;

/// 44h subfunction 0: value is the device information word.
dos_result dos_device_info(dos_handle handle);
/// 44h subfunction 1: set the device information word (bit 5 = raw mode).
dos_result dos_set_device_info(dos_handle handle, uint16_t word);
/// 44h subfunction 7: value FFh when the handle is ready for output, 00h when it is not (a
/// device that is not attached); a disk file is always ready.
dos_result dos_output_status(dos_handle handle);

// --- Inside the DOS room ------------------------------------------------------------------------

struct open_file;

/// Whether a DOS handle is the console: a terminal, or pretended so by a test.
bool handle_is_console(dos_handle handle);
/// The open file of a device named by DOS (CON, NUL, or one that is not attached).
open_file device_file(device_kind kind, uint8_t access);
/// 3Fh and 40h on a device or on a standard handle that is the console.
dos_result read_device(open_file &file, bool console, std::span<uint8_t> buffer);
dos_result write_device(open_file &file, bool console, std::span<const uint8_t> bytes);
