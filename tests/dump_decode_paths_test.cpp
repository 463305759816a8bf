// The short ways through the dump reader: a pair of two hexadecimal digits read straight to its
// byte, a data line stored in one step, a run of bytes stored at once. Each must give what the
// number syntax and the byte-by-byte store give, and fail where they fail.

#include <functional>
#include <string>
#include <vector>

#include "conversion/floppy_image_writer.h"
#include "conversion/flow_places.h"
#include "services/base/error_codes.h"
#include "services/numbers/hex_pair.h"
#include "services/numbers/number_text.h"
#include "services/run/program_run.h"
#include "tests/support/dump_fixture.h"
#include "tests/support/expect_fail.h"

namespace {

TEST(hex_pair, agrees_with_the_number_syntax_for_every_pair_it_reads) {
  int read = 0;
  for (int high = 0; high < 256; ++high) {
    for (int low = 0; low < 256; ++low) {
      const char text[] = {'&', 'H', static_cast<char>(high), static_cast<char>(low)};
      const int value = hex_pair_value(text[2], text[3]);
      if (value < 0) continue;
      ++read;
      ASSERT_EQ(text_to_int16(std::string_view(text, 4)), value) << high << " " << low;
    }
  }
  EXPECT_EQ(22 * 22, read) << "0-9, A-F and a-f as either byte, nothing else";
}

struct sector_run_test : dump_test {};

TEST_F(sector_run_test, stores_like_the_bytes_one_by_one_and_fails_past_the_buffer) {
  open_image();
  const uint8_t run[] = {1, 2, 3, 4};
  put_sector_run(3, run);
  append_sector(); // the buffer as it stands, to the image

  // The bytes that fit are stored before the failure, as put_sector_byte would leave them.
  EXPECT_FAILS_WITH(error::illegal_function_call, put_sector_run(255, run));
  append_sector();
  EXPECT_FAILS_WITH(error::illegal_function_call, put_sector_run(0, run));
  EXPECT_FAILS_WITH(error::illegal_function_call, put_sector_run(257, run));
  close_all_channels();
  const std::string written = image();
  ASSERT_EQ(512u, written.size());
  EXPECT_EQ((std::vector<uint8_t>{' ', ' ', 1, 2, 3, 4, ' '}),
            std::vector<uint8_t>(written.begin(), written.begin() + 7));
  EXPECT_EQ(1, written[256 + 254]);
  EXPECT_EQ(2, written[256 + 255]);
}

// A whole run through the fatal error report, to see the place a failing pair reports.
std::function<void()> current_body;
void run_current_body() { current_body(); }

struct failing_pair {
  const char *description;
  std::string data_line; // the block's first data line
  std::string report;
};

std::string plain_line_with(size_t pair, const std::string &bytes) {
  std::string line = "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF ................";
  line.replace(3 * pair, 2, bytes);
  return line;
}

const failing_pair failing_pairs[] = {
    {"negative last pair of a full line", plain_line_with(15, "-1"),
     "Illegal function call in module KOVELTRA at address 1F3A:016C"},
    {"negative first pair of a full line", plain_line_with(0, "-F"),
     "Illegal function call in module KOVELTRA at address 1F3A:016C"},
    {"type mark with no digit", plain_line_with(7, "%0"),
     "Type mismatch in module KOVELTRA at address 1F3A:015A"},
    {"negative pair of a short line", "0A -1",
     "Illegal function call in module KOVELTRA at address 1F3A:016C"},
};

struct pair_failure : dump_test, ::testing::WithParamInterface<failing_pair> {};

TEST_P(pair_failure, reports_the_place_of_the_step_that_failed) {
  const sector_bytes_array first = sector_pattern(3);
  drive.write_file("game.tmp", dump_block(0, 1, first) +
                                   "track id: 0\r\nsector id: 2\r\n\r\n\r\ndata:\r\n" +
                                   GetParam().data_line + "\r\n" + data_lines(first));
  current_body = [] {
    open_channel("GAME.TMP", dump_channel, channel_mode::reading);
    open_channel("GAME.FD", image_channel, channel_mode::writing);
    init_sector_buffer();
    int16_t line_count = 0;
    read_sector_blocks(line_count);
  };
  EXPECT_EQ(exit_code::stopped, run_program({module_name, main_flow_segment}, run_current_body));
  EXPECT_NE(std::string::npos, console().find("\r\n" + GetParam().report + "\r\n")) << console();
  EXPECT_EQ(bytes_text(first), image()) << "the failed block is not appended";
}

std::string case_name(const ::testing::TestParamInfo<failing_pair> &param_info) {
  return test_name_from(param_info.param.description);
}

INSTANTIATE_TEST_SUITE_P(pairs, pair_failure, ::testing::ValuesIn(failing_pairs), case_name);

// Data lines that run across the end of the transfer buffer, and lines that look plain but hold a
// NUL, which is dropped: the image must be the one the dump describes.
TEST_F(sector_run_test, lines_across_buffer_ends_and_with_a_nul_read_as_byte_by_byte) {
  std::string dump;
  sector_bytes_array expected_image[9];
  for (int n = 0; n < 9; ++n) {
    expected_image[n] = sector_pattern(n);
    std::string block = dump_block(n, 1, expected_image[n]);
    // A NUL in a pair of block n's data line n: dropped, so that pair still reads the same.
    const size_t data = block.find("data:\r\n") + 7 + static_cast<size_t>(n) * 66;
    block.insert(data + 1, 1, '\0');
    dump += block;
  }
  open_dump(dump);
  open_image();
  int16_t line_count = 0;
  read_sector_blocks(line_count);
  EXPECT_EQ(9 * 21, line_count);
  close_all_channels();
  std::string expected;
  for (const sector_bytes_array &sector : expected_image)
    expected += bytes_text(sector);
  EXPECT_EQ(expected, image());
}

} // namespace
