#pragma once
// Numbered channels 1 to 255: each an open DOS handle with its 512-byte transfer buffer, kept in
// a table by number; opened for reading or writing, and closed all at once at the end. Bytes
// move through the buffer: one DOS read per 512 bytes when reading, one DOS write per 512 bytes
// when writing (one byte at a time on a character device).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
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
/// Free every record without a DOS call, as at a program's start (for a test, after the DOS
/// world's own reset has closed the handles).
void reset_channels();

/// Open a file on a free channel (1 to 255) for reading or for writing.
void open_channel(std::string_view name, int channel, channel_mode mode);
/// Open a file for reading as `open_channel` does, but give false where that would fail
/// because DOS has no file of that name (error 2); every other failure is raised as there.
bool open_channel_if_present(std::string_view name, int channel);

/// Hand a writing channel's pending output to DOS now, and tell whether its file is still the
/// one its name reaches, in folders that still exist (a file removed or replaced under the
/// program, or a folder moved, is no result). True for a channel that is not open.
bool write_out_and_check_place(int channel);
/// What the folders of a file name are now (see `dos_folders_stamp`), to be compared with what
/// they are later: a folder renamed or exchanged meanwhile gives another text.
std::optional<std::string> folders_of_name(std::string_view name);

/// Close every open channel: pending output first, then the file position to the end, then the
/// handle.
void close_all_channels();

inline constexpr int no_byte = -1;

/// The next byte of a channel open for reading, or `no_byte` at its end (a read of 0 bytes, or
/// Ctrl-Z on a disk file), after which the channel stays at its end. Read failures end the run.
inline int take_byte(channel_record &channel);
/// `take_byte` when the buffer may need a DOS read first.
int take_byte_after_refill(channel_record &channel);
/// True when a channel open for reading has nothing more to give; takes nothing.
bool channel_at_end(channel_record &channel);
/// Step back over the byte just taken.
inline void give_back_byte(channel_record &channel) {
  if (channel.position > 0) --channel.position;
}
/// The bytes that the buffer still holds for `take_byte`, as they stand: on a disk file a Ctrl-Z
/// among them is the end of the data. Looking at them makes no DOS call and takes none of them.
inline std::string_view held_bytes(const channel_record &channel) {
  if (!channel.data_remains || channel.position >= channel.fill) return {};
  const auto *start = reinterpret_cast<const char *>(channel.buffer.data() + channel.position);
  return {start, static_cast<size_t>(channel.fill - channel.position)};
}
/// Whether a Ctrl-Z byte ends the channel's data (a disk file, not a character device).
inline bool ctrl_z_ends_data(const channel_record &channel) { return !channel.character_device; }
/// Take `count` of the bytes that `held_bytes` gave, none of them a Ctrl-Z that ends the data,
/// as that many `take_byte` calls would.
inline void take_held_bytes(channel_record &channel, size_t count) {
  channel.position = static_cast<uint16_t>(channel.position + count);
}
/// Put bytes into a channel open for writing, each full buffer written out before the byte
/// after it goes in.
void put_bytes(channel_record &channel, std::span<const uint8_t> bytes);
/// Hand the buffer to DOS: the cut of the truncate-on-first-write flag first, then one write of
/// what is held. A short write closes the channel and fails with "Disk full".
void write_out_buffer(channel_record &channel);

// Most bytes are already in the buffer: they are taken here without a call.
inline int take_byte(channel_record &channel) {
  if (!channel.data_remains || channel.position >= channel.fill)
    return take_byte_after_refill(channel);
  const uint8_t byte = channel.buffer[channel.position];
  if (byte == dos_end_of_file_mark && ctrl_z_ends_data(channel))
    return take_byte_after_refill(channel);
  ++channel.position;
  return byte;
}
