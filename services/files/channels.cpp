// The channel table, one slot per channel number (slot 0 is never used); opening a file on a
// channel for reading or for writing; bytes through a channel's transfer buffer; closing every
// open channel.

#include "services/files/channels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "services/base/program_stop.h"
#include "services/files/dos_failures.h"
#include "services/files/full_file_name.h"

namespace {
std::array<std::unique_ptr<channel_record>, highest_channel + 1> channels;

bool is_channel_number(int channel) { return channel >= 1 && channel <= highest_channel; }
} // namespace

channel_record *find_channel(int channel) {
  if (!is_channel_number(channel)) return nullptr;
  return channels[static_cast<size_t>(channel)].get();
}

channel_record *make_channel(int channel) {
  if (!is_channel_number(channel)) return nullptr;
  auto &slot = channels[static_cast<size_t>(channel)];
  slot.reset(new (std::nothrow) channel_record{});
  return slot.get();
}

void release_channel(const channel_record &record) {
  for (auto &slot : channels) {
    if (slot.get() == &record) {
      slot.reset();
      return;
    }
  }
}

void drop_channel(channel_record &record) {
  drop_result(dos_close(record.handle)); // the channel ends either way; its writes were checked
  release_channel(record);
}

void reset_channels() {
  for (auto &slot : channels)
    slot.reset();
}

bool full_name_is_open(std::string_view full_name) {
  for (const auto &slot : channels) {
    if (slot && slot->full_name == full_name) return true;
  }
  return false;
}

namespace {
[[noreturn]] void fail_open_for_reading(const dos_result &result) {
  fail_if_critical(result);
  switch (result.error) {
  case dos_error::path_not_found:
    fail(error::path_not_found);
  case dos_error::access_denied:
    fail(access_refusal_code());
  default:
    fail(error::file_not_found);
  }
}

// Nothing when the file may be missing and DOS has none of that name (error 2).
std::optional<dos_handle> open_for_reading(const std::string &full_name, bool may_be_missing) {
  const dos_result opened = dos_open(full_name, access_read);
  if (!opened.ok()) {
    if (may_be_missing && !opened.critical && opened.error == dos_error::file_not_found)
      return std::nullopt;
    fail_open_for_reading(opened);
  }
  return static_cast<dos_handle>(opened.value);
}

// The second open, after the create: "Path not found" is no longer expected there.
[[noreturn]] void fail_open_for_writing(const dos_result &result, bool first_try) {
  fail_if_critical(result);
  switch (result.error) {
  case dos_error::file_not_found:
    fail(error::file_not_found);
  case dos_error::path_not_found:
    fail(first_try ? error::path_not_found : error::too_many_files);
  case dos_error::access_denied:
    fail(access_refusal_code());
  default:
    fail(error::too_many_files);
  }
}

// Under DOS 3+ a full directory is access denied with extended error 52h; DOS 2 has only the 5.
[[noreturn]] void fail_create(const dos_result &result) {
  fail_if_critical(result);
  switch (result.error) {
  case dos_error::access_denied:
    if (!extended_errors_available() || dos_extended_error() == dos_error::cannot_make)
      fail(error::too_many_files);
    fail(error::path_file_access_error);
  case dos_error::file_not_found:
    fail(error::file_not_found);
  default:
    fail(error::too_many_files);
  }
}

void create_missing_file(const std::string &full_name) {
  const dos_result created = dos_create(full_name, 0);
  if (!created.ok()) fail_create(created);
  fail_if_critical(dos_close(static_cast<dos_handle>(created.value)));
}

// An existing file keeps its contents until the channel's first write-out cuts it, so that a
// failure before then leaves it as it was.
dos_handle open_for_writing(const std::string &full_name) {
  dos_result opened = dos_open(full_name, access_write);
  if (!opened.ok() && !opened.critical && opened.error == dos_error::file_not_found) {
    create_missing_file(full_name);
    opened = dos_open(full_name, access_write);
    if (!opened.ok()) fail_open_for_writing(opened, false);
  } else if (!opened.ok()) {
    fail_open_for_writing(opened, true);
  }
  return static_cast<dos_handle>(opened.value);
}

// A device moves one byte per DOS call, and in raw mode so that DOS neither waits for a line
// nor stops at Ctrl-Z or answers Ctrl-C on it.
void switch_to_raw_mode(channel_record &record, uint32_t device_word) {
  const auto word = static_cast<uint16_t>((device_word & 0x00FF) | device_raw_mode);
  if (!dos_set_device_info(record.handle, word).ok()) {
    drop_channel(record);
    fail(error::device_io_error);
  }
  record.character_device = true;
  record.buffer_size = 1;
}

// False only when the file may be missing and DOS has none of that name.
bool open_named_channel(std::string_view name, int channel, channel_mode mode,
                        bool may_be_missing) {
  if (name.empty() || channel < 1 || channel > highest_channel)
    fail(error::bad_file_name_or_number);
  full_name_result full = full_file_name(name);
  if (full.wildcard) fail(error::bad_file_name);
  if (find_channel(channel) != nullptr) fail(error::file_already_open);
  if (mode == channel_mode::writing && full_name_is_open(full.name)) fail(error::file_already_open);

  dos_handle handle = 0;
  if (mode == channel_mode::reading) {
    const std::optional<dos_handle> opened = open_for_reading(full.name, may_be_missing);
    if (!opened) return false;
    handle = *opened;
  } else {
    handle = open_for_writing(full.name);
  }
  channel_record *record = make_channel(channel);
  if (record == nullptr) {
    drop_result(dos_close(handle)); // the error raised is the missing memory
    fail(error::out_of_memory);
  }
  record->mode = mode;
  record->handle = handle;
  record->truncate_on_first_write = mode == channel_mode::writing;
  record->full_name = std::move(full.name);
  const dos_result info = dos_device_info(handle);
  if (info.critical) {
    // Give the record up first: closing it later would cut an old image that must stay.
    drop_channel(*record);
    fail_on_critical_error(info);
  }
  if (info.ok() && (info.value & device_is_character) != 0) switch_to_raw_mode(*record, info.value);
  return true;
}
} // namespace

void open_channel(std::string_view name, int channel, channel_mode mode) {
  open_named_channel(name, channel, mode, false);
}

bool open_channel_if_present(std::string_view name, int channel) {
  return open_named_channel(name, channel, channel_mode::reading, true);
}

namespace {

void refill(channel_record &channel) {
  const dos_result read =
      dos_read(channel.handle, std::span(channel.buffer.data(), channel.buffer_size));
  fail_if_critical(read);
  if (!read.ok()) fail(access_refusal_code());
  channel.fill = static_cast<uint16_t>(read.value);
  channel.position = 0;
  if (channel.fill == 0) channel.data_remains = false;
}

// The bytes of a write-out go whatever DOS answers: a refused write is not retried at the close.
void write_held_bytes(channel_record &channel) {
  const uint16_t count = channel.fill;
  channel.fill = 0;
  if (count == 0) return;
  const dos_result written = dos_write(channel.handle, std::span(channel.buffer.data(), count));
  fail_if_critical(written);
  if (!written.ok()) fail(access_refusal_code());
  if (written.value < count) {
    drop_channel(channel);
    fail(error::disk_full);
  }
}
} // namespace

int take_byte_after_refill(channel_record &channel) {
  if (!channel.data_remains) return no_byte;
  if (channel.position >= channel.fill) refill(channel);
  if (!channel.data_remains) return no_byte;
  const uint8_t byte = channel.buffer[channel.position++];
  if (byte == dos_end_of_file_mark && ctrl_z_ends_data(channel)) {
    channel.data_remains = false;
    return no_byte;
  }
  return byte;
}

bool channel_at_end(channel_record &channel) {
  if (!channel.data_remains) return true;
  if (take_byte(channel) == no_byte) return true;
  give_back_byte(channel);
  return false;
}

void put_bytes(channel_record &channel, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    if (channel.fill >= channel.buffer_size) write_out_buffer(channel);
    const size_t count = std::min<size_t>(channel.buffer_size - channel.fill, bytes.size());
    std::memcpy(channel.buffer.data() + channel.fill, bytes.data(), count);
    channel.fill = static_cast<uint16_t>(channel.fill + count);
    bytes = bytes.subspan(count);
  }
}

void write_out_buffer(channel_record &channel) {
  if (channel.truncate_on_first_write) {
    channel.truncate_on_first_write = false;
    const dos_result cut = dos_write(channel.handle, {});
    if (!cut.ok()) {
      // Bytes written after a failed cut would land on the old contents and mix with them.
      channel.fill = 0;
      fail_if_critical(cut);
      fail(access_refusal_code());
    }
  }
  write_held_bytes(channel);
}

bool write_out_and_check_place(int channel) {
  channel_record *record = find_channel(channel);
  if (record == nullptr) return true;
  if (record->mode == channel_mode::writing) write_out_buffer(*record);
  return dos_file_still_named(record->handle, record->full_name);
}

std::optional<std::string> folders_of_name(std::string_view name) {
  return dos_folders_stamp(name);
}

namespace {
// A channel whose seek or close DOS failed with a critical error is closed and released before
// the error is raised, so that the end sequence, which closes all channels again, ends.
[[noreturn]] void fail_closing(channel_record &record, const dos_result &result) {
  drop_channel(record);
  fail_on_critical_error(result);
}

// A write-out that fails while the channel is being closed closes it first: the failure is
// part of the closing, and the end sequence must not meet the same channel again.
void write_out_for_closing(int channel, channel_record &record) {
  try {
    write_out_buffer(record);
  } catch (const program_stop &) {
    if (find_channel(channel) == &record) drop_channel(record);
    throw;
  }
}

void close_channel(int channel, channel_record &record) {
  if (record.mode == channel_mode::writing) {
    write_out_for_closing(channel, record);
    const dos_result moved = dos_seek(record.handle, seek_from_end, 0);
    if (moved.critical) fail_closing(record, moved);
  }
  const dos_result closed = dos_close(record.handle);
  if (closed.critical) fail_closing(record, closed);
  release_channel(record);
}
} // namespace

void close_all_channels() {
  for (int channel = 1; channel <= highest_channel; ++channel) {
    if (channel_record *record = find_channel(channel)) close_channel(channel, *record);
  }
}
