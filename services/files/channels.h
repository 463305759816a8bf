#pragma once
// Numbered channels 1 to 255: each an open DOS handle with its 512-byte transfer buffer, kept in
// a table by number; opened for reading or writing, and closed all at once at the end.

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

/// The record of an open channel, or nullptr when the channel is free.
channel_record *find_channel(int channel);
/// A new, empty record for a free channel, or nullptr when there is no memory for it.
channel_record *make_channel(int channel);
/// Free the record of an open channel; its handle must already be closed.
void release_channel(const channel_record &record);
/// Close a channel's handle and free its record, as a failing step does before it fails.
void drop_channel(channel_record &record);
/// True when an open channel holds this full name.
bool full_name_is_open(std::string_view full_name);

/// Open a file on a free channel (1 to 255) for reading or for writing.
void open_channel(std::string_view name, int channel, channel_mode mode);
/// Open a file for reading as `open_channel` does, but give false where that would fail
/// because DOS has no file of that name (error 2); every other failure is raised as there.
bool open_channel_if_present(std::string_view name, int channel);

/// Close every open channel: pending output first, then the file position to the end, then the
/// handle.
void close_all_channels();
