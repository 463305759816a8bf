#pragma once
// Files: create (3Ch), open (3Dh), read (3Fh), write (40h), delete (41h), seek (42h).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos/dos_handles.h"
#include "platform/dos/dos_result.h"

inline constexpr uint8_t seek_from_start = 0;
inline constexpr uint8_t seek_from_current = 1;
inline constexpr uint8_t seek_from_end = 2;

inline constexpr uint16_t attribute_read_only = 0x01;
inline constexpr uint16_t attribute_hidden = 0x02;
inline constexpr uint16_t attribute_system = 0x04;
inline constexpr uint16_t attribute_directory = 0x10;
inline constexpr uint16_t attribute_archive = 0x20;

/// 3Ch: create or truncate a file; value is the handle.
dos_result dos_create(std::string_view full_name, uint16_t attributes);
/// 3Dh: open an existing file or device; value is the handle.
dos_result dos_open(std::string_view full_name, uint8_t access);
/// 3Fh: value is the number of bytes read (0 at the end of a file).
dos_result dos_read(dos_handle handle, std::span<uint8_t> buffer);
/// 40h: value is the number of bytes written; fewer than asked means the disk is full.
/// An empty buffer cuts the file at its current position.
dos_result dos_write(dos_handle handle, std::span<const uint8_t> bytes);
/// 41h.
dos_result dos_delete(std::string_view full_name);
/// 42h: value is the new position.
dos_result dos_seek(dos_handle handle, uint8_t origin, int32_t offset);
/// A host question no DOS call asks: whether the disk file behind a handle is still the file
/// that its full name (as it was opened) reaches, in folders that still exist. True for a
/// device or a standard handle.
bool dos_file_still_named(dos_handle handle, std::string_view full_name);
/// Another host question: what the folders of a full file name ("C:\\SUB\\GAME.SAP": no
/// current directory asked) are now, as a text to compare
/// later. The folder that holds the file by its identity; each folder above it also by the time
/// it last changed, which a rename or exchange of a folder in it sets (the files made in the
/// file's own folder leave the folders above unchanged). Nothing when a folder cannot be
/// reached.
std::optional<std::string> dos_folders_stamp(std::string_view full_name);
/// Why the last write that put fewer bytes than asked stopped short, which DOS's count alone
/// does not tell: a host question for the tools' messages.
enum class short_write_cause { none, disk_full, file_size_limit };
short_write_cause dos_last_short_write_cause();
/// Writes past the file size limit (ulimit -f) end short, with the cause above, instead of the
/// host's signal ending the program: for a tool that reports its own failed writes.
void dos_keep_running_at_file_size_limit();

// --- Inside the DOS room ------------------------------------------------------------------------

struct open_file;
/// 3Fh on an open file: the null device, a redirected standard input, a file read ahead, a host
/// transfer or a device; `console` when the handle is the console.
dos_result read_open_file(open_file &file, bool console, std::span<uint8_t> buffer);
/// Before a program is started: every file read ahead has its host position put back where DOS's
/// is and its held bytes dropped, for the child may read on from there or change the file.
void give_back_all_read_ahead();
