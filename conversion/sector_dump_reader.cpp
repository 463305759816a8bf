// The sector dump reader. A block is 21 lines:
//   "track id:" + track id      "sector id:" + sector id      two lines not looked at
//   "data:" + anything          16 data lines of 16 pairs at columns 1, 4, ..., 46
// Each pair is read as "&H" followed by its (up to) two bytes. Labels match byte for byte at
// column 1, no case folding.
//
// Line form: a line ends at CR, and an LF right after that CR belongs to the line end. Any other
// LF is part of the line, and so is a CR right after such an LF. NUL bytes are dropped. The last
// line needs no line end; Ctrl-Z ends the file (channel_io stops there).

#include "conversion/sector_dump_reader.h"

#include <array>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "conversion/floppy_image_writer.h"
#include "conversion/flow_places.h"
#include "conversion/sector_run.h"
#include "services/channel_io.h"
#include "services/console_output.h"
#include "services/error_codes.h"
#include "services/files_channels.h"
#include "services/hex_pair.h"
#include "services/number_text.h"
#include "services/program_end.h"
#include "services/string_store.h"

namespace {

constexpr int cr = 0x0D;
constexpr int lf = 0x0A;
constexpr int nul = 0x00;
constexpr int ctrl_z = 0x1A;

constexpr std::string_view track_label = "track id:";
constexpr std::string_view sector_label = "sector id:";
constexpr std::string_view data_label = "data:";
constexpr int16_t data_lines_per_block = 16;
constexpr size_t pair_columns_end = 46; // pairs start at columns 1, 4, ..., 46
constexpr int16_t pairs_per_line = 16;
constexpr size_t plain_data_line_bytes = 47; // through the second byte of the 16th pair
constexpr int16_t lines_per_block_head = 5;

// Two buffers used in turn, so that reading a line allocates only when a line is longer than
// any before it. The current line stays claimed in the string store while the next is read.
struct dump_lines {
  std::string buffers[2];
  size_t current_index = 0;

  std::string &current() { return buffers[current_index]; }
  std::string &reading() { return buffers[current_index ^ 1]; }
};

dump_lines lines;

channel_record &dump_file() {
  channel_record *channel = find_channel(dump_channel);
  if (channel == nullptr) fail(error::bad_file_name_or_number);
  return *channel;
}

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

bool is_scalar_stop(char byte, bool ctrl_z_stops) {
  return byte == cr || byte == lf || byte == nul || (ctrl_z_stops && byte == ctrl_z);
}

// Where the first byte that the line form treats specially stands: CR, LF, NUL, and Ctrl-Z when
// it ends the data; `bytes.size()` when there is none. Sixteen bytes at a time where it can.
size_t plain_run_length(std::string_view bytes, bool ctrl_z_stops) {
  size_t at = 0;
#if defined(__SSE2__)
  // Every stop byte is 1Ah or below; a chunk without such a byte, the usual one, costs one test.
  const __m128i highest_stop = _mm_set1_epi8(ctrl_z);
  const __m128i crs = _mm_set1_epi8(cr);
  const __m128i lfs = _mm_set1_epi8(lf);
  const __m128i nuls = _mm_setzero_si128();
  const __m128i ends = _mm_set1_epi8(ctrl_z_stops ? ctrl_z : cr);
  for (; at + 16 <= bytes.size(); at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes.data() + at));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(chunk, highest_stop), chunk);
    if (_mm_movemask_epi8(low) == 0) continue;
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, crs), _mm_cmpeq_epi8(chunk, lfs)),
                     _mm_or_si128(_mm_cmpeq_epi8(chunk, nuls), _mm_cmpeq_epi8(chunk, ends)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask != 0) return at + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  for (; at < bytes.size(); ++at)
    if (is_scalar_stop(bytes[at], ctrl_z_stops)) return at;
  return bytes.size();
}

// The bytes already in the buffer up to the next CR, LF, NUL or ending Ctrl-Z go into the line
// in one step, as taking them one at a time would put them: a line is mostly such a run.
void append_held_run(channel_record &channel, const line_room &room, std::string &line) {
  const std::string_view held = held_bytes(channel);
  const size_t run = plain_run_length(held, ctrl_z_ends_data(channel));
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

const std::string &read_next_line(channel_record &channel) {
  const int first = take_byte(channel);
  if (first == no_byte) fail(error::input_past_end);
  std::string &line = lines.reading();
  line.clear();
  read_line_bytes(channel, first, line);
  claim_string_bytes(line.size());
  release_string_bytes(lines.current().size());
  lines.current_index ^= 1;
  return line;
}

bool begins_with(std::string_view line, std::string_view label) {
  return line.substr(0, label.size()) == label;
}

void count_line(int16_t &line_count, int16_t lines_read = 1) {
  line_count = static_cast<int16_t>(line_count + lines_read); // wraps past 32,767
}

// Pair by pair: a pair of two hexadecimal digits cannot fail; anything else goes through the
// number syntax as "&H" and its (up to) two bytes, marking the place of each step that can fail.
void convert_pairs_one_by_one(std::string_view line, int16_t &position) {
  char pair_text[4] = {'&', 'H', 0, 0};
  for (size_t column = 0; column < pair_columns_end; column += 3) {
    ++position;
    const std::string_view pair =
        column < line.size() ? line.substr(column, 2) : std::string_view();
    if (pair.size() == 2) {
      if (const int byte = hex_pair_value(pair[0], pair[1]); byte >= 0) {
        put_sector_byte(position, static_cast<int16_t>(byte));
        continue;
      }
    }
    for (size_t i = 0; i < pair.size(); ++i)
      pair_text[2 + i] = pair[i];
    at_place(place::convert_pair);
    const int16_t value = text_to_int16(std::string_view(pair_text, 2 + pair.size()));
    at_place(place::store_byte);
    put_sector_byte(position, value);
  }
}

// The 16 pairs of one data line into the sector buffer from `position` + 1 on. A line whose 16
// pairs are all hexadecimal digits is stored in one step: none of its steps can fail.
void convert_data_line(std::string_view line, int16_t &position) {
  if (line.size() >= plain_data_line_bytes) {
    std::array<uint8_t, pairs_per_line> bytes;
    uint8_t seen = 0;
    for (size_t k = 0; k < bytes.size(); ++k) {
      const uint8_t high = hex_digit_values[static_cast<uint8_t>(line[3 * k])];
      const uint8_t low = hex_digit_values[static_cast<uint8_t>(line[3 * k + 1])];
      seen = static_cast<uint8_t>(seen | high | low);
      bytes[k] = static_cast<uint8_t>(high << 4 | low);
    }
    if ((seen & not_hex_digit) == 0) {
      put_sector_run(static_cast<int16_t>(position + 1), bytes);
      position = static_cast<int16_t>(position + pairs_per_line);
      return;
    }
  }
  convert_pairs_one_by_one(line, position);
}

struct block_ids {
  int16_t track = 0;
  int16_t sector = 0;
};

// Lines 1 to 5 of a block; false when one of the labels does not match.
bool read_block_head(channel_record &channel, int16_t &line_count, block_ids &ids) {
  at_place(place::read_track_line);
  std::string_view line = read_next_line(channel);
  count_line(line_count);
  if (!begins_with(line, track_label)) return false;
  at_place(place::convert_track);
  ids.track = text_to_int16(line.substr(track_label.size()));

  at_place(place::read_sector_line);
  line = read_next_line(channel);
  count_line(line_count);
  if (!begins_with(line, sector_label)) return false;
  at_place(place::convert_sector);
  ids.sector = text_to_int16(line.substr(sector_label.size()));

  for (int16_t header_line = 3; header_line <= lines_per_block_head; ++header_line) {
    at_place(place::read_header_line);
    line = read_next_line(channel);
    count_line(line_count);
  }
  return begins_with(line, data_label);
}

void read_block_data(channel_record &channel) {
  int16_t position = 0;
  for (int16_t data_line = 1; data_line <= data_lines_per_block; ++data_line) {
    at_place(place::read_data_line);
    convert_data_line(read_next_line(channel), position);
  }
}

void show_progress(const block_ids &ids) {
  at_place(place::progress);
  show_text("track", false);
  show_integer(ids.track, false);
  show_text(" sector", false);
  show_integer(ids.sector, true);
}

} // namespace

void read_sector_blocks(int16_t &line_count) {
  channel_record &channel = dump_file();
  for (;;) {
    at_place(place::block_end_test);
    if (dump_at_end() != 0) return;
    block_ids ids;
    if (!read_block_head(channel, line_count, ids)) return;
    read_block_data(channel);
    count_line(line_count, data_lines_per_block);
    at_place(place::append);
    append_sector();
    show_progress(ids);
  }
}

std::string read_dump_line() { return read_next_line(dump_file()); }

int16_t dump_at_end() {
  channel_record &channel = dump_file();
  if (!channel.data_remains) return -1;
  if (take_byte(channel) == no_byte) return -1;
  give_back_byte(channel);
  return 0;
}

void forget_dump_line() {
  release_string_bytes(lines.current().size());
  lines.current().clear();
}
