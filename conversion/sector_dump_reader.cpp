// The sector dump reader. A block is 21 lines:
//   "track id:" + track id      "sector id:" + sector id      two lines not looked at
//   "data:" + anything          16 data lines of 16 pairs at columns 1, 4, ..., 46
// (8 data lines for the 128-byte sectors of a geometry the collection form tells).
// Each pair is read as "&H" followed by its (up to) two bytes. Labels match byte for byte at
// column 1, no case folding. The lines come by the line form of services/line_input.cpp.

#include "conversion/sector_dump_reader.h"

#include <array>
#include <string_view>

#include "conversion/dump_geometry.h"
#include "conversion/floppy_image_writer.h"
#include "conversion/flow_places.h"
#include "services/base/error_codes.h"
#include "services/base/program_stop.h"
#include "services/console/console_output.h"
#include "services/console/number_item.h"
#include "services/files/channels.h"
#include "services/files/line_input.h"
#include "services/numbers/hex_pair.h"
#include "services/numbers/number_text.h"
#include "services/run/program_run.h"

namespace {

constexpr std::string_view track_label = "track id:";
constexpr std::string_view sector_label = "sector id:";
constexpr std::string_view data_label = "data:";
constexpr size_t pair_columns_end = 46; // pairs start at columns 1, 4, ..., 46
constexpr int16_t pairs_per_line = 16;

int16_t data_lines_per_block() {
  return static_cast<int16_t>(current_dump_geometry().sector_bytes / pairs_per_line);
}
constexpr size_t plain_data_line_bytes = 47; // through the second byte of the 16th pair
constexpr int16_t lines_per_block_head = 5;

channel_record &dump_file() {
  channel_record *channel = find_channel(dump_channel);
  if (channel == nullptr) fail(error::bad_file_name_or_number);
  return *channel;
}

// The dump file and the lines read from it in this block loop.
struct dump_input {
  channel_record &channel;
  line_reader lines;
};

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
bool read_block_head(dump_input &dump, int16_t &line_count, block_ids &ids) {
  at_place(place::read_track_line);
  std::string_view line = read_channel_line(dump.lines, dump.channel);
  count_line(line_count);
  if (!begins_with(line, track_label)) return false;
  at_place(place::convert_track);
  ids.track = text_to_int16(line.substr(track_label.size()));

  at_place(place::read_sector_line);
  line = read_channel_line(dump.lines, dump.channel);
  count_line(line_count);
  if (!begins_with(line, sector_label)) return false;
  at_place(place::convert_sector);
  ids.sector = text_to_int16(line.substr(sector_label.size()));

  for (int16_t header_line = 3; header_line <= lines_per_block_head; ++header_line) {
    at_place(place::read_header_line);
    line = read_channel_line(dump.lines, dump.channel);
    count_line(line_count);
  }
  return begins_with(line, data_label);
}

void read_block_data(dump_input &dump) {
  int16_t position = 0;
  const int16_t data_lines = data_lines_per_block();
  for (int16_t data_line = 1; data_line <= data_lines; ++data_line) {
    at_place(place::read_data_line);
    convert_data_line(read_channel_line(dump.lines, dump.channel), position);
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
  dump_input dump{dump_file(), {}};
  for (;;) {
    at_place(place::block_end_test);
    if (channel_at_end(dump.channel)) return;
    block_ids ids;
    if (!read_block_head(dump, line_count, ids)) return;
    read_block_data(dump);
    count_line(line_count, data_lines_per_block());
    at_place(place::append);
    append_sector();
    show_progress(ids);
  }
}

int16_t dump_at_end() { return channel_at_end(dump_file()) ? -1 : 0; }
