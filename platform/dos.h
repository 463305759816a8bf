#pragma once
// The DOS services (INT 21h) that the programs of this little world use, on a POSIX host.
//
// Each function stands for one DOS function and returns what DOS returns: a value, or a DOS
// error code, or the critical error that DOS would have raised through INT 24h. The layer never
// raises a program's errors itself; mapping a result to a message is the caller's job.
//
// Names are DOS names: "C:\GAMES\GAME.FD". Drive C: is the host directory the program was
// started in, Z: the read-only folder holding the programs; no other drive exists.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_errors.h"

using dos_handle = uint16_t;

inline constexpr dos_handle stdin_handle = 0;
inline constexpr dos_handle stdout_handle = 1;
inline constexpr dos_handle stderr_handle = 2;

/// What a DOS call gave: `value` on success (AX, or DX:AX for a seek), else `error`; when DOS
/// raised a critical error instead, `critical` is set with the INT 24h code and whether the
/// failing unit is a character device (AH bit 7).
struct dos_result {
  uint32_t value = 0;
  uint16_t error = dos_error::none;
  bool critical = false;
  uint8_t critical_code = 0;
  bool critical_on_device = false;
  bool ok() const { return error == dos_error::none && !critical; }
};

/// Set the little world up for this process: drive C: is the host's current directory, Z: the
/// folder of the running executable, the command tail is the arguments joined by one blank.
/// Called first thing by every program's main.
void dos_start_program(int argc, char **argv);

// --- Version, environment, Ctrl-Break (30h, environment block, 33h) -------------------------

struct dos_version_number {
  uint8_t major;
  uint8_t minor;
};
/// 30h: the DOS version (5.0 on the host unless the test switch says otherwise).
dos_version_number dos_version();

/// The environment block as DOS gave it at start: entries "NAME=value" in order, bytes as they
/// are. It is the host environment plus "COMSPEC=Z:\COMMAND.COM" when the host sets no COMSPEC,
/// and "PATH=Z:\" when it has no DOS-form PATH (see `dos_path_folders`).
const std::vector<std::string> &dos_environment();
/// The text after `prefix` ("COMSPEC=", "NO87=") of the first entry of the block that begins
/// with exactly those bytes, case included; nothing when no entry does.
std::optional<std::string_view> dos_environment_value(std::string_view prefix);
/// The folders of the first DOS-form PATH entry of an environment block, one without "/"
/// ("PATH=C:\TOOLS;Z:\"), as written, split at ";", empty ones left out. A host PATH
/// ("PATH=/usr/bin:/bin") is passed over.
std::vector<std::string> dos_path_folders(const std::vector<std::string> &environment);

/// The command tail that started this program, without its length byte and its final CR.
std::string dos_command_tail();

/// 33h subfunctions 0 and 1: the extended Ctrl-Break checking flag.
bool dos_break_checking();
void dos_set_break_checking(bool on);

// --- Files (3Ch-42h, 44h, 4Eh/4Fh, 1Ah, 19h, 47h, 59h) ---------------------------------------

inline constexpr uint8_t access_read = 0;
inline constexpr uint8_t access_write = 1;
inline constexpr uint8_t access_read_write = 2;

inline constexpr uint8_t seek_from_start = 0;
inline constexpr uint8_t seek_from_current = 1;
inline constexpr uint8_t seek_from_end = 2;

inline constexpr uint16_t attribute_read_only = 0x01;
inline constexpr uint16_t attribute_hidden = 0x02;
inline constexpr uint16_t attribute_system = 0x04;
inline constexpr uint16_t attribute_directory = 0x10;
inline constexpr uint16_t attribute_archive = 0x20;

/// A typed name as DOS names it on every call: the name that the file services resolve.
struct dos_full_name {
  std::string name;      // "C:\DIR\GAME.FD": drive, path from the root, 8.3 components, A-Z
  bool wildcard = false; // the last component holds "*" or "?"
  uint16_t error = dos_error::none; // invalid_drive: 47h refused it; path_not_found: a bad name
};
/// 60h: the full name of a typed name, by the text alone: the current drive and directory,
/// "." and ".." applied without looking at the disk, every component cut to 8.3, a-z upper
/// case. Create, open, delete, find first and exec resolve every name they are given this way.
dos_full_name dos_true_name(std::string_view typed);

/// 3Ch: create or truncate a file; value is the handle.
dos_result dos_create(std::string_view full_name, uint16_t attributes);
/// 3Dh: open an existing file or device; value is the handle.
dos_result dos_open(std::string_view full_name, uint8_t access);
/// 3Eh.
dos_result dos_close(dos_handle handle);
/// 3Fh: value is the number of bytes read (0 at the end of a file).
dos_result dos_read(dos_handle handle, std::span<uint8_t> buffer);
/// 40h: value is the number of bytes written; fewer than asked means the disk is full.
/// An empty buffer cuts the file at its current position.
dos_result dos_write(dos_handle handle, std::span<const uint8_t> bytes);
/// 41h.
dos_result dos_delete(std::string_view full_name);
/// 42h: value is the new position.
dos_result dos_seek(dos_handle handle, uint8_t origin, int32_t offset);

/// 44h subfunction 0: value is the device information word.
dos_result dos_device_info(dos_handle handle);
/// 44h subfunction 1: set the device information word (bit 5 = raw mode).
dos_result dos_set_device_info(dos_handle handle, uint16_t word);
/// 44h subfunction 7: value FFh when the handle is ready for output, 00h when it is not (a
/// device that is not attached); a disk file is always ready.
dos_result dos_output_status(dos_handle handle);

inline constexpr uint16_t device_is_console_input = 0x0001;
inline constexpr uint16_t device_is_console_output = 0x0002;
inline constexpr uint16_t device_is_null = 0x0004;
inline constexpr uint16_t device_is_clock = 0x0008;
inline constexpr uint16_t device_raw_mode = 0x0020;
inline constexpr uint16_t device_at_eof = 0x0040; // for devices: not at end of input when clear
inline constexpr uint16_t device_is_character = 0x0080;

/// The disk transfer area that find first and next fill, as DOS lays it out.
struct dos_transfer_area {
  uint8_t reserved[21];
  uint8_t attribute;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13]; // "NAME.EXT", zero-terminated
};
/// 1Ah.
void dos_set_transfer_area(dos_transfer_area *area);
/// 4Eh: the first match of a pattern with "*" and "?" in its last component.
dos_result dos_find_first(std::string_view pattern, uint16_t attributes);
/// 4Fh: the next match of the search held in the transfer area.
dos_result dos_find_next();

/// 19h: 0 = A:, 2 = C:.
uint8_t dos_current_drive();
/// 47h: the current directory of a drive (0 = current, 1 = A:, ...) without drive and without
/// leading "\" ("" for the root); invalid_drive when there is no such drive.
dos_result dos_current_directory(uint8_t drive, std::string &directory);

/// 45h: a second handle for the same open file or device.
dos_result dos_duplicate_handle(dos_handle handle);
/// 46h: make `target` a second handle for what `handle` names (closing `target` first).
dos_result dos_force_duplicate_handle(dos_handle handle, dos_handle target);

/// 59h: the extended error code of the last failed call.
uint16_t dos_extended_error();

// --- Console (06h, 0Ch), exit (4Ch) ------------------------------------------------------------

/// 06h with DL other than FFh: write one byte to standard output, no Ctrl-C check. On the
/// console it goes through the screen at the cursor (CR, LF, BS and BEL act as on a teletype).
void dos_direct_output(uint8_t byte);
/// 0Ch: empty the keyboard buffer, then run the input function given (0 = none; 07h = wait for a
/// key without echo, from standard input). Value is the byte read, if any.
dos_result dos_flush_and_read(uint8_t function);
/// 4Ch: end the program. The terminal is given back first.
[[noreturn]] void dos_exit(uint8_t code);

// --- Programs (29h, 4Ah, 4Bh) -----------------------------------------------------------------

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

/// 4Ah: resize the program's memory block to `paragraphs`; on failure with error 8, value is
/// the largest size that DOS could give.
dos_result dos_resize_memory(uint16_t paragraphs);
/// The size in paragraphs of the program's memory block now, and of what it uses.
uint16_t dos_memory_block_paragraphs();

/// 4Bh subfunction 0: load and run the program named by a DOS path with a command tail (the
/// text after the length byte, up to but not including the CR) and the two file control
/// blocks; returns when it has ended. The child gets this program's environment block.
dos_result dos_exec(std::string_view program, std::string_view command_tail, const dos_fcb &first,
                    const dos_fcb &second);
/// 4Dh: the return code of the program that 4Bh ran last (AL) and how it ended (AH, 0 for a
/// normal end). DOS hands it out once: the next call gives 0.
uint16_t dos_return_code();
