// The block loop on small dumps: what it counts, what it appends, what it shows, and where it
// stops or fails.

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "services/base/error_codes.h"
#include "services/console/number_item.h"
#include "tests/support/dump_fixture.h"
#include "tests/support/expect_fail.h"

// Every allocation of this test program is counted, so that a test can see the loop make none.
// All the forms are replaced, so that none of them pairs with a library's own.
static long allocation_count = 0;

// Returns null when malloc fails and leaves it to the caller to throw or pass the null on. A
// request for 0 bytes becomes 1, because malloc(0) may return null, which operator new would take
// for a failure.
[[gnu::noinline]] void *counted_allocation(size_t bytes) noexcept {
  ++allocation_count;
  return std::malloc(bytes == 0 ? 1 : bytes);
}
[[gnu::noinline]] void *operator new(size_t bytes) {
  if (void *memory = counted_allocation(bytes)) return memory;
  throw std::bad_alloc();
}
// Forwards to the single-object form, which counts, so an array allocation adds one to the count,
// not two.
[[gnu::noinline]] void *operator new[](size_t bytes) { return operator new(bytes); }
[[gnu::noinline]] void *operator new(size_t bytes, const std::nothrow_t &) noexcept {
  return counted_allocation(bytes);
}
[[gnu::noinline]] void *operator new[](size_t bytes, const std::nothrow_t &) noexcept {
  return counted_allocation(bytes);
}
// Memory from the forms above comes from malloc, so free is its match; free(nullptr) does nothing.
// Releases leave allocation_count alone, so it is a running total, not a number of live blocks.
[[gnu::noinline]] void operator delete(void *memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete[](void *memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void *memory, size_t) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete[](void *memory, size_t) noexcept { std::free(memory); }

namespace {

std::string progress_line(int track, int sector) {
  return "track" + number_item(static_cast<int16_t>(track)) + " sector" +
         number_item(static_cast<int16_t>(sector)) + "\r\n";
}

// The smallest block: the labels alone, and 16 empty data lines, which give 256 zero bytes.
const std::string bare_block = "track id:\rsector id:\r\r\rdata:\r" + std::string(16, '\r');

struct sector_loop : dump_test {
  int16_t line_count = 0;

  // For dumps on which the loop returns normally. Tests that expect a failure open both files
  // themselves, so that just the loop call stands inside EXPECT_FAILS_WITH.
  void run_loop(const std::string &dump) {
    open_dump(dump);
    open_image();
    read_sector_blocks(line_count);
  }
  // Closes the dump as well as the image, so a test asks for dump_at_end() before calling this.
  std::string image_after_close() {
    close_all_channels();
    return image();
  }
};

TEST_F(sector_loop, an_empty_dump_converts_nothing) {
  run_loop("");
  EXPECT_EQ(0, line_count);
  EXPECT_EQ(-1, dump_at_end());
  EXPECT_EQ("", console());
  EXPECT_EQ("", image_after_close());
}

TEST_F(sector_loop, appends_every_block_in_dump_order_whatever_its_ids) {
  // Repeated and descending ids: they are shown, never used to place a sector.
  const int ids[][2] = {{1, 1}, {1, 1}, {0, 16}, {79, 255}};
  std::string dump, expected_image, expected_console;
  for (int n = 0; n < 4; ++n) {
    dump += dump_block(ids[n][0], ids[n][1], sector_pattern(n));
    expected_image += bytes_text(sector_pattern(n));
    expected_console += progress_line(ids[n][0], ids[n][1]);
  }
  run_loop(dump);
  // A block is 21 lines: five header lines and 16 data lines of 16 bytes each.
  EXPECT_EQ(4 * 21, line_count);
  EXPECT_EQ(-1, dump_at_end());
  EXPECT_EQ(expected_console, console());
  EXPECT_EQ(expected_image, image_after_close());
}

struct stop_case {
  const char *name;
  std::string dump;
  // Includes the line that stopped the loop: two blocks and a trailer give 2 * 21 + 1 = 43.
  int16_t line_count;
  // -1 when nothing is left after the stopping line, 0 when more text follows it.
  int16_t at_end; // what the end test gives afterwards
  // The expected image is built from patterns 0 to sectors - 1, so the complete blocks of a dump
  // have to be block_0, then block_1.
  int sectors;    // blocks appended
};

// These strings must stay above stop_cases: objects in one source file are initialised in order of
// definition, and the table copies their text.
const std::string block_0 = dump_block(0, 1, sector_pattern(0));
const std::string block_1 = dump_block(0, 2, sector_pattern(1));
// The four lines before the data header, so that a case can fail on the fifth line of its second
// block: 21 + 5 = 26.
const std::string head_lines = "track id: 00\r\nsector id: 03\r\nformat: 0\r\nprotection: 0\r\n";

const stop_case stop_cases[] = {
    {"one trailer line", block_0 + block_1 + "end\r\n", 43, -1, 2},
    {"an empty line at the end", block_0 + "\r\n", 22, -1, 1},
    {"two trailer lines", block_0 + block_1 + "end\r\nmore\r\n", 43, 0, 2},
    {"an empty line between blocks", block_0 + "\r\n" + block_1, 22, 0, 1},
    {"a bad sector line", block_0 + "track id: 00\r\nsector: 02\r\nrest\r\n", 23, 0, 1},
    {"a bad data header", block_0 + head_lines + "dat:\r\nrest\r\n", 26, 0, 1},
    {"a bad data header as the last line", block_0 + head_lines + "dat", 26, -1, 1},
    {"a first line that is no block start", "hello\r\n" + block_0, 1, 0, 0},
    {"a capital letter", "Track id: 00\r\nx\r\n", 1, 0, 0},
    {"a blank before the label", " track id: 00\r\nx\r\n", 1, 0, 0},
    {"a line shorter than the label", "track id\r\nx\r\n", 1, 0, 0},
    {"a sector label without its colon", "track id:\r\nsector id 1\r\nx", 2, 0, 0},
    {"a line of LF-ended lines", "hello\ntrack id: 00\n", 1, -1, 0},
};

struct loop_stops : sector_loop, ::testing::WithParamInterface<stop_case> {};

TEST_P(loop_stops, at_the_first_line_without_its_label) {
  const stop_case &c = GetParam();
  run_loop(c.dump);
  EXPECT_EQ(c.line_count, line_count);
  EXPECT_EQ(c.at_end, dump_at_end());
  std::string expected_image;
  for (int n = 0; n < c.sectors; ++n)
    expected_image += bytes_text(sector_pattern(n));
  EXPECT_EQ(expected_image, image_after_close());
}

// GoogleTest finds this by argument-dependent lookup, so it must share the namespace of stop_case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const stop_case &c, std::ostream *out) { *out << c.name; }

// GoogleTest takes just letters, digits and underscores in a parameter name, and the case names
// contain blanks. The results must also differ from one another.
std::string case_name(const ::testing::TestParamInfo<stop_case> &param_info) {
  return test_name_from(param_info.param.name);
}

INSTANTIATE_TEST_SUITE_P(labels, loop_stops, ::testing::ValuesIn(stop_cases), case_name);

TEST_F(sector_loop, lines_3_and_4_are_taken_whatever_they_hold) {
  run_loop("track id: 5\r\nsector id: 6\r\ntrack id: 7\r\n\r\ndata: anything\r\n" +
           data_lines(sector_pattern(3)));
  EXPECT_EQ(21, line_count);
  EXPECT_EQ(progress_line(5, 6), console());
  EXPECT_EQ(bytes_text(sector_pattern(3)), image_after_close());
}

// An id with no text is 0, blanks between digits are skipped ("- 1 2" is -12), and &H10 is read as
// hexadecimal 16.
TEST_F(sector_loop, ids_are_converted_from_the_rest_of_their_line) {
  run_loop("track id:\r\nsector id: - 1 2\r\n\r\n\r\ndata:\r\n" + data_lines(sector_pattern(0)) +
           "track id:-1\r\nsector id:&H10\r\n\r\n\r\ndata:\r\n" + data_lines(sector_pattern(1)));
  EXPECT_EQ(progress_line(0, -12) + progress_line(-1, 16), console());
}

TEST_F(sector_loop, a_dump_cut_inside_a_block_fails_without_appending_it) {
  // Cuts at the first line end from offset 400 on and drops that CR LF, so the block runs out
  // among its data lines.
  const std::string cut = block_1.substr(0, block_1.find("\r\n", 400));
  open_dump(block_0 + cut);
  open_image();
  EXPECT_FAILS_WITH(error::input_past_end, read_sector_blocks(line_count));
  // The cut block shows no progress line: a block is reported once all its data has been read.
  EXPECT_EQ(progress_line(0, 1), console());
  EXPECT_EQ(bytes_text(sector_pattern(0)), image_after_close());
}

TEST_F(sector_loop, a_dump_of_lf_ended_lines_is_one_line) {
  // The track id is read from all the rest of the file; the sector line is then missing.
  open_dump("track id: 00\nsector id: 01\nformat: 0\n");
  open_image();
  EXPECT_FAILS_WITH(error::input_past_end, read_sector_blocks(line_count));
  // The first line is already counted when the read of the second one fails.
  EXPECT_EQ(1, line_count);
}

TEST_F(sector_loop, ctrl_z_ends_the_dump_after_a_block_and_cuts_it_inside_one) {
  run_loop(block_0 + "\x1A" + block_1);
  EXPECT_EQ(21, line_count);
  EXPECT_EQ(-1, dump_at_end());

  // Renews the fixture by hand for a second dump in the same test. line_count belongs to
  // sector_loop, which has no SetUp of its own, so it is reset separately.
  TearDown();
  SetUp();
  line_count = 0;
  open_dump(block_0 + block_1.substr(0, 300) + "\x1A" + block_1.substr(300));
  open_image();
  EXPECT_FAILS_WITH(error::input_past_end, read_sector_blocks(line_count));
  EXPECT_EQ(bytes_text(sector_pattern(0)), image_after_close());
}

TEST_F(sector_loop, reads_each_pair_as_ampersand_h_and_its_two_bytes) {
  // Pairs at columns 1, 4, ..., 46; what stands between them and from column 48 on is not read.
  const std::vector<std::string> lines = {
      "00x0Ay0Dz1AxFFyfFz7f.80.09.10.20.30.40.50.60.7FWHATEVER",
      " 5|5 |G1|+F|-0|F |A.|  |4", // blank first, blank second, non-hex, signs, one byte
      "E",                         // one byte: the digit alone
      "",                          // empty: 16 zero bytes
  };
  std::string dump = "track id: 0\r\nsector id: 1\r\n\r\n\r\ndata:\r\n";
  for (const std::string &line : lines)
    dump += line + "\r\n";
  // The four lines above and these 12 empty ones make up the 16 data lines.
  for (int n = 4; n < 16; ++n)
    dump += "\r\n";
  run_loop(dump);
  ASSERT_EQ(21, line_count);

  // Starts as all zeros, so just the bytes that the first three lines set need filling in.
  sector_bytes_array expected{};
  const uint8_t line_1[] = {0x00, 0x0A, 0x0D, 0x1A, 0xFF, 0xFF, 0x7F, 0x80,
                            0x09, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x7F};
  // A blank or a non-hex character in front gives 0 (" 5", "G1"), one behind ends the number ("5 "
  // is 5, "A." is 0x0A), and a plus sign is accepted ("+F" is 0x0F).
  const uint8_t line_2[] = {0x00, 0x05, 0x00, 0x0F, 0x00, 0x0F, 0x0A, 0x00, 0x04};
  std::copy(std::begin(line_1), std::end(line_1), expected.begin());
  std::copy(std::begin(line_2), std::end(line_2), expected.begin() + 16);
  // The third data line starts at offset 2 * 16 = 32.
  expected[32] = 0x0E;
  EXPECT_EQ(bytes_text(expected), image_after_close());
}

TEST_F(sector_loop, a_negative_pair_is_an_illegal_function_call) {
  std::string dump = "track id: 0\r\nsector id: 1\r\n\r\n\r\ndata:\r\n00 -1\r\n";
  // The second pair, at columns 4 and 5, is "-1". The 30 CRs supply more than the 15 data lines
  // still due, so the failure cannot come from running out of input.
  open_dump(block_0 + dump + std::string(15 * 2, '\r'));
  open_image();
  EXPECT_FAILS_WITH(error::illegal_function_call, read_sector_blocks(line_count));
  EXPECT_EQ(progress_line(0, 1), console());
  EXPECT_EQ(bytes_text(sector_pattern(0)), image_after_close());
}

TEST_F(sector_loop, an_id_out_of_range_is_an_overflow) {
  // 40000 is above the 16-bit limit of 32767. The dump has no second line, so getting overflow and
  // not input_past_end shows that the track id is converted before the sector line is read.
  open_dump("track id: 40000\r\n");
  open_image();
  EXPECT_FAILS_WITH(error::overflow, read_sector_blocks(line_count));
}

TEST_F(sector_loop, the_line_count_wraps_past_32767) {
  // The smallest number of blocks that passes the limit: 1560 * 21 = 32,760 still fits.
  const int blocks = 1561; // 32,781 lines
  std::string dump;
  for (int n = 0; n < blocks; ++n)
    dump += bare_block;
  run_loop(dump + "end\rmore\r");
  // The "end" line is counted too: 32,782 - 65,536 = -32,754.
  EXPECT_EQ(static_cast<int16_t>(21 * blocks + 1 - 65536), line_count);
  EXPECT_EQ(0, dump_at_end());
  EXPECT_EQ(std::string(256u * blocks, '\0'), image_after_close());
}

TEST_F(sector_loop, makes_no_allocation_per_line_or_pair) {
  // A first block lets the line buffers grow to the length of a data line.
  run_loop(dump_block(0, 1, sector_pattern(0)));
  close_all_channels();

  const int blocks = 50;
  std::string dump;
  for (int n = 0; n < blocks; ++n)
    dump += dump_block(n, 1, sector_pattern(n));
  open_dump(dump);
  open_image();
  line_count = 0;
  // Taken after the dump is built and both files are open, so that their allocations stay out of
  // the difference.
  const long before = allocation_count;
  read_sector_blocks(line_count);
  EXPECT_EQ(blocks * 21, line_count);
  // Leaves room for a few one-time allocations, while one in each of the 50 blocks would already
  // fail.
  EXPECT_LT(allocation_count - before, blocks) << "fewer than one per block";
}

} // namespace
