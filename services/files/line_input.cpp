// The line form: a line ends at CR, and an LF right after that CR belongs to the line end. Any
// other LF is part of the line, and so is a CR right after such an LF. NUL bytes are dropped.
// The last line needs no line end; Ctrl-Z ends a disk file (channel_io stops there).

#include "services/files/line_input.h"

#include <string_view>

#include "services/base/error_codes.h"
#include "services/base/program_stop.h"
#include "services/base/string_store.h"
#include "services/files/channels.h"
#include "services/files/line_stop_scan.h"

namespace {

constexpr int cr = 0x0D;
constexpr int lf = 0x0A;
constexpr int nul = 0x00;

// The longest the line being read may grow: what the store has free, and below 32,767 bytes.
struct line_room {
  size_t bytes;
  error_code when_full;
};

line_room room_for_line() {
  const size_t free_bytes = string_store_free_bytes();
  if (free_bytes < longest_string_bytes) return {free_bytes, error::out_of_string_space};
  return {longest_string_bytes, error::illegal_function_call};
}

void append_to_line(std::string &line, const line_room &room, int byte) {
  if (line.size() >= room.bytes) fail(room.when_full);
  line.push_back(static_cast<char>(byte));
}

// The bytes already in the buffer up to the next CR, LF, NUL or ending Ctrl-Z go into the line
// in one step, as taking them one at a time would put them: a line is mostly such a run.
void append_held_run(channel_record &channel, const line_room &room, std::string &line) {
  const std::string_view held = held_bytes(channel);
  const size_t run = find_line_stop(held, ctrl_z_ends_data(channel));
  if (run > room.bytes - line.size()) fail(room.when_full);
  line.append(held.data(), run);
  take_held_bytes(channel, run);
}

// After the CR that ends a line, an LF is taken with it; any other byte is left for the next read.
void take_lf_after_cr(channel_record &channel) {
  const int next = take_byte(channel);
  if (next != no_byte && next != lf) give_back_byte(channel);
}

void read_line_bytes(channel_record &channel, int byte, std::string &line) {
  const line_room room = room_for_line();
  bool after_lf = false;
  for (; byte != no_byte; byte = take_byte(channel)) {
    if (after_lf) {
      after_lf = byte == lf;
      if (byte != nul) append_to_line(line, room, byte);
    } else if (byte == cr) {
      take_lf_after_cr(channel);
      return;
    } else if (byte == lf) {
      append_to_line(line, room, byte);
      after_lf = true;
    } else if (byte != nul) {
      append_to_line(line, room, byte);
      append_held_run(channel, room, line);
    }
  }
}

} // namespace

const std::string &read_channel_line(line_reader &lines, channel_record &channel) {
  const int first = take_byte(channel);
  if (first == no_byte) fail(error::input_past_end);
  std::string &line = lines.buffers[lines.current_index ^ 1];
  line.clear();
  read_line_bytes(channel, first, line);
  claim_string_bytes(line.size());
  release_string_bytes(lines.buffers[lines.current_index].size());
  lines.current_index ^= 1;
  return line;
}
