#pragma once
// Sector dump tests: a temporary drive C: holding a dump file on channel 1 and an image file on
// channel 2, standard output on a temporary file, and dump text made from sector bytes.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "conversion/floppy_image_writer.h"
#include "conversion/sector_dump_reader.h"
#include "platform/dos/test_switch.h"
#include "services/base/error_codes.h"
#include "services/base/program_stop.h"
#include "services/base/string_store.h"
#include "services/console/console_output.h"
#include "services/files/channels.h"
#include "services/files/line_input.h"
#include "tests/support/console_fixture.h"
#include "tests/support/temp_drive.h"

using sector_bytes_array = std::array<uint8_t, sector_bytes>;

/// 256 bytes that differ from sector to sector: byte i of sector `seed` is (seed * 37 + i) mod 256.
inline sector_bytes_array sector_pattern(int seed) {
  sector_bytes_array bytes{};
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>((static_cast<size_t>(seed) * 37 + i) % 256);
  return bytes;
}

inline std::string bytes_text(const sector_bytes_array &bytes) {
  return std::string(bytes.begin(), bytes.end());
}

/// The 16 data lines of a sector as the dump tool writes them, each ending in CR LF.
inline std::string data_lines(const sector_bytes_array &bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string text;
  for (size_t line = 0; line < 16; ++line) {
    std::string characters;
    for (size_t k = 0; k < 16; ++k) {
      const uint8_t byte = bytes[line * 16 + k];
      text += hex[byte >> 4];
      text += hex[byte & 0x0F];
      text += ' ';
      characters += byte >= 0x20 && byte <= 0x7D ? static_cast<char>(byte) : '.';
    }
    text += characters + "\r\n";
  }
  return text;
}

/// A 21-line sector block as the dump tool writes it.
inline std::string dump_block(int track, int sector, const sector_bytes_array &bytes) {
  char head[96];
  std::snprintf(head, sizeof head,
                "track id: %02d\r\nsector id: %02d\r\nformat: 0\r\nprotection: 0\r\ndata:\r\n",
                track, sector);
  return head + data_lines(bytes);
}

/// A description made a test name: every byte but letters and digits becomes "_".
inline std::string test_name_from(std::string_view description) {
  std::string name;
  for (const char c : description)
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

struct dump_test : ::testing::Test {
  temp_drive drive;       // first: making it resets the DOS world and the program's state
  handle_file output{1};  // what the console shows, as redirected output
  line_reader dump_lines; // the lines `read_dump_line` reads

  void SetUp() override {
    dump_lines = {};
    start_console_output();
  }
  void TearDown() override {
    reset_test_switch();
    try {
      close_all_channels();
    } catch (const program_stop &) {
    }
  }

  /// Write the dump file and open it on channel 1.
  void open_dump(std::string_view bytes) {
    drive.write_file("game.tmp", bytes);
    open_channel("GAME.TMP", dump_channel, channel_mode::reading);
  }
  /// Open the image file on channel 2 and set up the sector buffer.
  void open_image() {
    open_channel("GAME.FD", image_channel, channel_mode::writing);
    init_sector_buffer();
  }
  /// The next line of the dump file on channel 1, as the block loop reads it.
  std::string read_dump_line() {
    channel_record *dump = find_channel(dump_channel);
    if (dump == nullptr) fail(error::bad_file_name_or_number);
    return read_channel_line(dump_lines, *dump);
  }
  /// Give the current dump line's bytes back to the string store and forget it.
  void forget_dump_line() {
    release_string_bytes(dump_lines.buffers[dump_lines.current_index].size());
    dump_lines = {};
  }
  std::string image() const { return drive.read_file("game.fd"); }
  std::string console() const { return output.contents(); }
};
