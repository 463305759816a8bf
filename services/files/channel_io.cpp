// Bytes through a channel's transfer buffer.

#include "services/files/channel_io.h"

#include <algorithm>
#include <cstring>

#include "services/base/program_stop.h"
#include "services/files/channels.h"
#include "services/files/dos_failures.h"

namespace {
// Moves bytes between callers and DOS through each record's buffer, where fill counts the bytes
// held and position marks the next one to read. Reads reach refill once the buffer is used up;
// writes collect in put_bytes until write_out_buffer hands them over. After data_remains is
// cleared, reads give no_byte without another DOS call.
constexpr uint8_t ctrl_z = 0x1A;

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
    // This frees the record behind the reference, so nothing may touch channel afterwards.
    drop_channel(channel);
    fail(error::disk_full);
  }
}
} // namespace

int take_byte_after_refill(channel_record &channel) {
  if (!channel.data_remains) return no_byte;
  // take_byte also comes here for a Ctrl-Z still in the buffer, so a refill happens only when
  // every held byte is used.
  if (channel.position >= channel.fill) refill(channel);
  if (!channel.data_remains) return no_byte;
  const uint8_t byte = channel.buffer[channel.position++];
  if (byte == ctrl_z && ctrl_z_ends_data(channel)) {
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
    // A full buffer waits for the next byte: 600 bytes into an empty 512-byte buffer copy 512,
    // write them out, then leave 88 held.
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
    // A DOS write of 0 bytes sets the file's length to the current position, so this must come
    // before any data is written.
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
