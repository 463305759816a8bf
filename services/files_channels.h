#pragma once
// Files and channels: the file-name rules, numbered channels with their 512-byte transfer
// buffers, opening, closing all, deleting by name, and the mapping of DOS failures and critical
// errors to the program's error codes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"

inline constexpr int channel_buffer_bytes = 512;
inline constexpr int highest_channel = 255;

enum class channel_mode { reading, writing };

struct channel_record {
  channel_mode mode = channel_mode::reading;
  dos_handle handle = 0;
  bool character_device = false;
  bool data_remains = true;             // reading: cleared for good at the end of the file
  bool truncate_on_first_write = false; // writing: cut the file before its first write-out
  std::array<uint8_t, channel_buffer_bytes> buffer{};
  uint16_t buffer_size = channel_buffer_bytes; // 1 for a character device
  uint16_t fill = 0;                           // bytes held
  uint16_t position = 0;                       // reading: next byte to take
  std::string full_name;
};

struct full_name_result {
  std::string name; // "C:\DIR\NAME.EXT", at most 128 characters
  bool wildcard = false;
};

/// The full name DOS is given for a typed name; fails with "Bad file name" or
/// "Device unavailable".
full_name_result full_file_name(std::string_view text);
/// Open a file on a free channel (1 to 255) for reading or for writing.
void open_channel(std::string_view name, int channel, channel_mode mode);
/// Open a file for reading as `open_channel` does, but give false where that would fail
/// because DOS has no file of that name (error 2); every other failure is raised as there.
bool open_channel_if_present(std::string_view name, int channel);
/// Close every open channel, writing pending output first.
void close_all_channels();
/// Delete every ordinary file that matches the name (wildcards allowed).
void delete_files(std::string_view name);
/// Delete what the name holds, by the rules of `delete_files`, when there is anything: no match
/// is no error, and a folder of that name fails like a file that cannot be deleted.
void delete_leftover_files(std::string_view name);
/// The record of an open channel, or nullptr when the channel is free.
channel_record *find_channel(int channel);

/// Raise the error code for a critical error that DOS reported during a file step.
[[noreturn]] void fail_on_critical_error(const dos_result &result);
