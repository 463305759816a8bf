#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/bios.h"
#include "platform/bios/console_direct.h"

namespace {

std::string row_text(int row) {
  std::string text;
  for (int column = 0; column < screen_columns(); ++column)
    text += static_cast<char>(screen_cell(row, column));
  return text;
}

void teletype(std::string_view bytes) {
  for (char c : bytes)
    screen_teletype(static_cast<uint8_t>(c));
}

void expect_cursor(int row, int column) {
  EXPECT_EQ(screen_cursor().row, row);
  EXPECT_EQ(screen_cursor().column, column);
}

TEST(screen, cells_hold_bytes_and_stay_inside) {
  screen_reset(4, 6);
  EXPECT_EQ(screen_rows(), 4);
  EXPECT_EQ(screen_columns(), 6);
  EXPECT_EQ(row_text(0), "      ");
  expect_cursor(0, 0);
  screen_put_cell(1, 5, 0x82);
  screen_put_cell(4, 0, 'x'); // off the screen: nothing happens
  screen_put_cell(0, -1, 'x');
  EXPECT_EQ(screen_cell(1, 5), 0x82);
  EXPECT_EQ(row_text(1), "     \x82");
  EXPECT_EQ(row_text(3), "      ");
  screen_set_cursor({9, 9});
  expect_cursor(3, 5);
}

TEST(screen, scroll_of_the_area_leaves_the_last_row) {
  screen_reset(4, 3);
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column)
      screen_put_cell(row, column, static_cast<uint8_t>('a' + row));
  screen_scroll_up(0, 2);
  EXPECT_EQ(row_text(0), "bbb");
  EXPECT_EQ(row_text(1), "ccc");
  EXPECT_EQ(row_text(2), "   ");
  EXPECT_EQ(row_text(3), "ddd");
  screen_scroll_up(1, 1); // a single row just blanks
  EXPECT_EQ(row_text(1), "   ");
  EXPECT_EQ(row_text(0), "bbb");
}

TEST(screen, teletype_moves_like_the_bios) {
  screen_reset(3, 4);
  teletype("ab\rX");
  EXPECT_EQ(row_text(0), "Xb  ");
  expect_cursor(0, 1);
  teletype("\x08\x08\x08Y"); // BS stops at column 0
  EXPECT_EQ(row_text(0), "Yb  ");
  teletype("\n");
  expect_cursor(1, 1);
  teletype("\a"); // the bell stores nothing
  expect_cursor(1, 1);
  EXPECT_EQ(row_text(1), "    ");
  // The fourth column written wraps at once to the next row.
  teletype("cde");
  EXPECT_EQ(row_text(1), " cde");
  expect_cursor(2, 0);
  // Past the bottom the whole screen scrolls, last row included.
  teletype("wxyz");
  EXPECT_EQ(row_text(0), " cde");
  EXPECT_EQ(row_text(1), "wxyz");
  EXPECT_EQ(row_text(2), "    ");
  expect_cursor(2, 0);
  teletype("\n\n");
  EXPECT_EQ(row_text(0), "    ");
  expect_cursor(2, 0);
}

TEST(screen, control_bytes_are_drawn_as_cells) {
  screen_reset(2, 4);
  teletype("\x01\x1b\x7f");
  EXPECT_EQ(row_text(0), "\x01\x1b\x7f ");
}

TEST(screen, keys_pushed_wait_until_read) {
  const uint16_t keys[] = {0x1E61, 0x1C0D};
  keyboard_push_keys(keys);
  EXPECT_EQ(bios_peek_key(), uint16_t{0x1E61});
  EXPECT_EQ(bios_peek_key(), uint16_t{0x1E61}); // peeking leaves it
  EXPECT_EQ(bios_read_key(), 0x1E61);
  EXPECT_EQ(bios_read_key(), 0x1C0D);
  EXPECT_FALSE(bios_peek_key());
  // Without a terminal an empty buffer gives Ctrl-C instead of waiting forever.
  EXPECT_EQ(bios_read_key(), 0x2E03);
  keyboard_push_keys(keys);
  bios_flush_keyboard();
  EXPECT_FALSE(bios_peek_key());
}

} // namespace

// The cursor that a program without a screen of its own keeps in step with the terminal: a
// full row leaves a wrap pending, which CR, LF and BS end as a terminal ends it.
TEST(direct_console, the_shared_cursor_follows_the_terminal) {
  struct row {
    std::string bytes;
    direct_cursor after;
  } rows[] = {
      {"abc", {0, 3, false}},           {"0123456789", {0, 9, true}},
      {"0123456789\bY", {0, 9, false}}, {"0123456789Y", {1, 1, false}},
      {"0123456789\r", {0, 0, false}},  {"ab\nc", {1, 1, false}},
      {"\b\b", {0, 0, false}},          {"1\n2\n3\n4", {2, 1, false}},
  };
  const terminal_shape shape{3, 10, true};
  for (const row &r : rows) {
    direct_cursor at{0, 0, false};
    for (char c : r.bytes)
      follow_terminal_byte(at, shape, static_cast<uint8_t>(c));
    EXPECT_EQ(r.after.row, at.row) << r.bytes;
    EXPECT_EQ(r.after.column, at.column) << r.bytes;
    EXPECT_EQ(r.after.wrap_pending, at.wrap_pending) << r.bytes;
  }
}
