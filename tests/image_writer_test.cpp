// The sector buffer and the image file: bytes stored as they are, written out 512 bytes at a
// time, an old image cut exactly, and what a full disk or a failure leaves behind.

#include <algorithm>
#include <iterator>
#include <string>

#include "services/base/error_codes.h"
#include "tests/support/dump_fixture.h"
#include "tests/support/expect_fail.h"

namespace {

struct image_writer : dump_test {
  void SetUp() override {
    dump_test::SetUp();
    open_image();
  }
  void append(const sector_bytes_array &bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
      put_sector_byte(static_cast<int16_t>(i + 1), bytes[i]);
    append_sector();
  }
  std::string sectors(int first, int count) const {
    std::string text;
    for (int n = first; n < first + count; ++n)
      text += bytes_text(sector_pattern(n));
    return text;
  }
};

TEST_F(image_writer, the_buffer_starts_as_256_blanks_and_keeps_its_length) {
  sector_bytes_array blanks;
  blanks.fill(' ');
  append_sector(); // the buffer as it starts
  put_sector_byte(256, 0);
  put_sector_byte(1, 255);
  append_sector();
  close_all_channels();
  sector_bytes_array changed = blanks;
  changed[255] = 0;
  changed[0] = 255;
  EXPECT_EQ(bytes_text(blanks) + bytes_text(changed), image());
}

TEST_F(image_writer, stores_only_values_0_to_255_at_positions_1_to_256) {
  const int16_t bad[][2] = {{1, -1}, {1, 256}, {0, 0}, {257, 0}, {-1, 5}, {300, 300}};
  for (const auto &c : bad)
    EXPECT_FAILS_WITH(error::illegal_function_call, put_sector_byte(c[0], c[1]))
        << c[0] << ' ' << c[1];
}

TEST_F(image_writer, line_end_and_end_of_file_bytes_are_written_unchanged) {
  sector_bytes_array bytes = sector_pattern(0);
  const uint8_t special[] = {0x0D, 0x0A, 0x1A, 0x00, 0x0A, 0x0D};
  std::copy(std::begin(special), std::end(special), bytes.begin());
  std::copy(std::begin(special), std::end(special), bytes.end() - 6);
  append(bytes);
  close_all_channels();
  EXPECT_EQ(bytes_text(bytes), image());
}

TEST_F(image_writer, one_sector_reaches_the_disk_at_the_close) {
  append(sector_pattern(0));
  EXPECT_EQ(1, appended_sector_count());
  EXPECT_EQ("", image());
  close_all_channels();
  EXPECT_EQ(sectors(0, 1), image());
}

TEST_F(image_writer, three_sectors_go_out_as_512_bytes_then_256_at_the_close) {
  append(sector_pattern(0));
  append(sector_pattern(1));
  EXPECT_EQ("", image()) << "a full buffer waits for the next byte";
  append(sector_pattern(2));
  EXPECT_EQ(sectors(0, 2), image());
  // Writes: the cut (count 0), the 512 bytes, then the close's; a short third write shows that
  // the close writes the last 256 bytes in one go.
  plan_fault({dos_service::write, 1, 0, 0, -1, false, 100});
  EXPECT_FAILS_WITH(error::disk_full, close_all_channels());
  EXPECT_EQ(sectors(0, 2) + sectors(2, 1).substr(0, 100), image());
}

TEST_F(image_writer, an_existing_longer_image_is_cut_at_the_first_write_out) {
  TearDown();
  drive.write_file("game.fd", std::string(5000, 'o'));
  SetUp();
  append(sector_pattern(0));
  EXPECT_EQ(std::string(5000, 'o'), image()) << "the old image stays until the first write-out";
  close_all_channels();
  EXPECT_EQ(sectors(0, 1), image());
}

TEST_F(image_writer, an_existing_image_with_no_sector_written_ends_up_empty) {
  TearDown();
  drive.write_file("game.fd", std::string(5000, 'o'));
  SetUp();
  close_all_channels();
  EXPECT_EQ("", image());
}

TEST_F(image_writer, a_full_disk_leaves_exactly_what_dos_wrote) {
  // {sectors appended, bytes DOS puts on disk in the write-out that the next sector starts}
  const int cases[][2] = {{2, 300}, {2, 0}, {4, 10}, {6, 511}};
  for (const auto &c : cases) {
    const int sectors_before = c[0];
    const int bytes_written = c[1];
    TearDown();
    SetUp();
    for (int n = 0; n < sectors_before; ++n)
      append(sector_pattern(n));
    // The first write-out is preceded by the cut, a write of 0 bytes.
    const int nth = sectors_before == 2 ? 2 : 1;
    plan_fault({dos_service::write, nth, 0, 0, -1, false, bytes_written});
    EXPECT_FAILS_WITH(error::disk_full, append(sector_pattern(sectors_before)));
    EXPECT_EQ(nullptr, find_channel(image_channel)) << "channel 2 is released at once";
    close_all_channels();
    const auto on_disk = static_cast<size_t>(512 * (sectors_before / 2 - 1) + bytes_written);
    EXPECT_EQ(sectors(0, sectors_before).substr(0, on_disk), image()) << sectors_before;
  }
}

TEST_F(image_writer, a_failure_inside_a_block_leaves_the_complete_sectors_before_it) {
  append(sector_pattern(0));
  append(sector_pattern(1));
  append(sector_pattern(2));
  put_sector_byte(1, 7);
  EXPECT_FAILS_WITH(error::illegal_function_call, put_sector_byte(2, -15));
  close_all_channels(); // as the program end does
  EXPECT_EQ(sectors(0, 3), image());
}

} // namespace
