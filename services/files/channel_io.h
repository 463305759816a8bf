#pragma once
// Moving bytes through a channel's transfer buffer: one DOS read per 512 bytes when reading,
// one DOS write per 512 bytes when writing (one byte at a time on a character device).

#include <cstdint>
#include <span>
#include <string_view>

#include "services/files/channels.h"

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
  constexpr uint8_t ctrl_z = 0x1A;
  if (!channel.data_remains || channel.position >= channel.fill)
    return take_byte_after_refill(channel);
  const uint8_t byte = channel.buffer[channel.position];
  if (byte == ctrl_z && ctrl_z_ends_data(channel)) return take_byte_after_refill(channel);
  ++channel.position;
  return byte;
}
