// Console output on display memory and on redirected standard output, and the key wait.

#include "services/console/console_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/dos/test_switch.h"
#include "services/base/program_stop.h"
#include "services/console/key_wait.h"
#include "services/console/number_item.h"
#include "tests/support/console_fixture.h"
#include "tests/support/temp_drive.h"

namespace {

// Sends text and number items through the console output and reads the result back from display
// memory or from the redirected file, then does the same for keys from the keyboard or from
// redirected input. The console state is shared by the whole process, so a test first chooses
// screen or redirection, then the screen size, cells and cursor or the handle files, and only then
// calls start_console_output, which picks up that state. Items shown after it continue from the
// position the previous one left.
struct item {
  std::string text;
  bool end_of_line;
};

void show_items(const std::vector<item> &items) {
  for (const item &each : items)
    show_text(each.text, each.end_of_line);
}

// The temp_drive is gone when this returns, so callers go on with screen calls alone. Tests that
// redirect a handle hold a drive of their own to the end.
void start_on_screen(int rows, int columns) {
  temp_drive drive;
  pretend_console(true, true);
  set_screen_size(rows, columns);
  start_console_output();
}

TEST(number_item, sign_position_digits_and_trailing_blank) {
  EXPECT_EQ(number_item(0), " 0 ");
  EXPECT_EQ(number_item(21), " 21 ");
  EXPECT_EQ(number_item(-5), "-5 ");
  // -32768 has no positive counterpart in 16 bits. With its trailing blank it takes seven columns,
  // against three for 0.
  EXPECT_EQ(number_item(-32768), "-32768 ");
  EXPECT_EQ(number_item(32767), " 32767 ");
}

struct fit_case {
  const char *name;
  std::vector<item> items;
  std::vector<std::string> rows; // rows 0.. of a 6 x 20 screen
  screen_position end;
};

// Width 20 throughout.
const std::vector<fit_case> fit_cases = {
    {"progress line",
     {{"track", false}, {" 0 ", false}, {" sector", false}, {" 1 ", true}},
     {"track 0  sector 1"},
     {1, 0}},
    {"fits exactly in the rest",
     {{"0123456789", false}, {"ABCDEFGHIJ", true}},
     {"0123456789ABCDEFGHIJ", ""},
     {1, 0}},
    {"does not fit: new line",
     {{"0123456789", false}, {"ABCDEFGHIJK", false}},
     {"0123456789", "ABCDEFGHIJK"},
     {1, 11}},
    {"full line then end of line moves one row",
     {{"ABCDEFGHIJKLMNOPQRST", true}, {"next", false}},
     {"ABCDEFGHIJKLMNOPQRST", "next"},
     {1, 4}},
    {"full line then an item goes on the next row",
     {{"ABCDEFGHIJKLMNOPQRST", false}, {"x", false}},
     {"ABCDEFGHIJKLMNOPQRST", "x"},
     {1, 1}},
    {"longer than the width wraps from column 1",
     {{"ABCDEFGHIJKLMNOPQRSTUVWXY", false}},
     {"ABCDEFGHIJKLMNOPQRST", "UVWXY"},
     {1, 5}},
    {"long item after text starts a new row",
     {{"ab", false}, {"ABCDEFGHIJKLMNOPQRSTUVWXY", false}},
     {"ab", "ABCDEFGHIJKLMNOPQRST", "UVWXY"},
     {2, 5}},
    {"empty item with end of line is an empty line",
     {{"", true}, {"", true}, {"x", false}},
     {"", "", "x"},
     {2, 1}},
    {"empty item on a non-empty line keeps the line",
     {{"ab", false}, {"", false}, {"c", false}},
     {"abc"},
     {0, 3}},
};

// An item that does not fit in the rest of a row starts the next one: 10 + 10 columns fill a row
// of 20, 10 + 11 do not fit. Only an item wider than the screen is split, 25 letters into 20 and
// 5. A full row moves down once, at the next item or at its end of line, so no empty row appears.
TEST(console_screen, fit_rule_and_wrapping) {
  for (const fit_case &c : fit_cases) {
    SCOPED_TRACE(c.name);
    start_on_screen(6, 20);
    show_items(c.items);
    // Row text comes without trailing blanks, which is why the progress line ends in "1" although
    // its last item is " 1 ". Rows past the listed ones are not compared.
    for (size_t row = 0; row < c.rows.size(); ++row)
      EXPECT_EQ(screen_row_text(static_cast<int>(row)), c.rows[row]) << "row " << row;
    EXPECT_EQ(output_position().row, c.end.row);
    EXPECT_EQ(output_position().column, c.end.column);
    // The screen cursor has to agree with the position that the output keeps for itself.
    EXPECT_EQ(screen_cursor().row, c.end.row);
    EXPECT_EQ(screen_cursor().column, c.end.column);
  }
}

TEST(console_screen, integer_items_follow_the_fit_rule) {
  start_on_screen(6, 20);
  show_text("Erreur ligne", false);
  show_integer(-32768, true); // 12 + 7 = 19: fits
  show_text("01234567890123456", false);
  show_integer(43, false); // 17 + 4 > 20: new row
  EXPECT_EQ(screen_row_text(0), "Erreur ligne-32768");
  EXPECT_EQ(screen_row_text(1), "01234567890123456");
  EXPECT_EQ(screen_row_text(2), " 43");
}

TEST(console_screen, scrolls_rows_above_the_last_only) {
  start_on_screen(5, 10);
  // Filling the last row makes it visible if a scroll takes that row along. The six lines need
  // three scrolls in the four rows above it, so L1 to L3 are lost and L4 ends up on top.
  for (int column = 0; column < 10; ++column)
    screen_put_cell(4, column, 'Z');
  for (const char *line : {"L1", "L2", "L3", "L4", "L5", "L6"})
    show_text(line, true);
  EXPECT_EQ(screen_row_text(0), "L4");
  EXPECT_EQ(screen_row_text(1), "L5");
  EXPECT_EQ(screen_row_text(2), "L6");
  EXPECT_EQ(screen_row_text(3), "");
  EXPECT_EQ(screen_row_text(4), "ZZZZZZZZZZ");
  EXPECT_EQ(output_position().row, 3);
  EXPECT_EQ(output_position().column, 0);
}

TEST(console_screen, output_starting_on_the_last_row_scrolls_first) {
  temp_drive drive;
  pretend_console(true, true);
  set_screen_size(5, 10);
  screen_put_cell(0, 0, 'T');
  screen_put_cell(3, 0, 'B');
  screen_put_cell(4, 0, 'D');
  // Must come before start_console_output, which takes the starting position from the cursor: {4,
  // 2} becomes {3, 2} after one scroll, so the column is kept.
  screen_set_cursor({4, 2}); // where DOS left it
  start_console_output();
  show_text("ab", false);
  EXPECT_EQ(screen_row_text(0), ""); // 'T' scrolled away
  EXPECT_EQ(screen_row_text(2), "B");
  EXPECT_EQ(screen_row_text(3), "  ab"); // the row above the last, from the cursor's column
  EXPECT_EQ(screen_row_text(4), "D");
  EXPECT_EQ(output_position().row, 3);
}

TEST(console_screen, position_after_a_child_program) {
  start_on_screen(5, 10);
  show_text("x", false);
  screen_set_cursor({2, 4}); // the child stopped mid-area
  take_output_position_from_cursor();
  EXPECT_EQ(output_position().row, 2);
  EXPECT_EQ(output_position().column, 4);

  screen_put_cell(4, 0, 'C');
  screen_set_cursor({4, 1}); // the child's output ended on the last row
  // On the last row the position goes to column 0 of the row above, whatever the cursor's column
  // was. At the start of output, by contrast, the column is kept.
  take_output_position_from_cursor();
  EXPECT_EQ(output_position().row, 3);
  EXPECT_EQ(output_position().column, 0);
  EXPECT_EQ(screen_row_text(0), ""); // the area scrolled once, taking "x" away
  EXPECT_EQ(screen_row_text(4), "C");
}

TEST(console_redirected, bytes_crlf_and_the_fit_rule_with_the_start_width) {
  temp_drive drive;
  pretend_console(false, false);
  set_screen_size(25, 20);
  handle_file out(stdout_handle);
  start_console_output();
  ASSERT_FALSE(output_to_screen());
  show_text("track", false);
  // The fit rule counts columns here too: 5 + 3 + 7 + 3 make 18 of 20, so the four items share a
  // line. Later 10 + 11 exceed 20 and a CR LF goes between them.
  show_integer(-1, false);
  show_text(" sector", false);
  show_integer(1, true);
  show_text("ABCDEFGHIJKLMNOPQRST", true); // exactly the width: one CR LF
  show_text("0123456789", false);
  show_text("ABCDEFGHIJK", false); // does not fit in the rest
  show_text("", true);
  show_text("ABCDEFGHIJKLMNOPQRSTUVWXY", true); // no wrapping bytes on redirected output
  EXPECT_EQ(out.contents(), "track-1  sector 1 \r\n"
                            "ABCDEFGHIJKLMNOPQRST\r\n"
                            "0123456789\r\nABCDEFGHIJK\r\n"
                            "ABCDEFGHIJKLMNOPQRSTUVWXY\r\n");
  EXPECT_EQ(screen_row_text(0), ""); // nothing reached the screen
}

TEST(key_wait, console_keys_give_their_character_or_zero) {
  temp_drive drive;
  pretend_console(true, true);
  set_screen_size(25, 80);
  start_console_output();
  const std::vector<uint16_t> keys = {
      0x1E61, // a
      0x1C0D, // Enter
      0x2E03, // Ctrl-C
      0x4B00, // Left
      0x8D00, // Ctrl-Up: unknown to the standard keyboard, dropped
      0x0000, // Ctrl-Break
      0x48E0, // grey Up
      0x00E0, // Alt with keypad 224: the character E0h
      0x3B00, // F1
      0x1E00, // Alt-A
      0x3062, // b: left in the buffer
  };
  push_keys(keys);
  // Eleven keys go in and nine come out: Ctrl-Up is dropped and b is not asked for. The byte E0h
  // is a character only when the scan code is zero; with one, as for grey Up, the key gives zero.
  // A zero result needs the counted string constructor, since "\0" alone would make an empty
  // string.
  for (std::string expected : {std::string("a"), std::string("\r"), std::string("\x03"),
                               std::string(1, '\0'), std::string(1, '\0'), std::string(1, '\0'),
                               std::string("\xE0"), std::string(1, '\0'), std::string(1, '\0')})
    EXPECT_EQ(wait_key(), expected);
  auto next = bios_peek_key();
  // The check guards the dereference below. Finding b here shows that no wait took a key beyond
  // its own.
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(*next, 0x3062);
  bios_flush_keyboard();
}

// How a step stopped: "returned", or the kind of program_stop it raised.
template <typename Step> std::string stop_of(Step &&step) {
  // Only program_stop is caught; another exception passes through to the test framework and fails
  // the test.
  try {
    step();
  } catch (const program_stop &stop) {
    return stop.why == program_stop::kind::normal_end ? "normal end" : "other stop";
  }
  return "returned";
}

TEST(key_wait, redirected_input_gives_bytes_then_ends_the_program) {
  temp_drive drive;
  pretend_console(false, false);
  set_screen_size(25, 80);
  // The length is given because the zero byte would otherwise end the string. That byte must
  // arrive as a key, and only the third wait meets the end of the input.
  handle_file in(stdin_handle, std::string("x\0", 2));
  handle_file out(stdout_handle);
  start_console_output();
  EXPECT_EQ(wait_key(), "x");
  EXPECT_EQ(wait_key(), std::string(1, '\0'));
  EXPECT_EQ(stop_of([] { wait_key(); }), "normal end");
  EXPECT_EQ(out.contents(), ""); // nothing echoed
}

} // namespace
