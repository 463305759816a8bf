// The terminal's answers to the cursor requests, told from the keys typed meanwhile.

#include "platform/bios/cursor_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One exchange with the terminal. The expected cursor counts from 0 while the answers count from
// 1, so "5;3" is row 4, column 2. The bytes left over must be exactly the keys, in the order
// typed.
struct answers_case {
  std::string name;
  std::string came; // what the terminal sent back, keys typed meanwhile included
  bool complete;
  std::optional<screen_position> cursor;
  std::string keys_left;
};

TEST(cursor_report, answers_are_told_from_keys) {
  // Shift-F3 sends the same bytes as a plain report of row 1, column 2. Where a form with "?"
  // came, that one gives the position; otherwise the last plain one does, and earlier ones stay as
  // keys.
  const std::string shift_f3 = "\x1b[1;2R";
  const std::vector<answers_case> cases = {
      {"xterm", "\x1b[?5;3;1R\x1b[5;3R\x1b[0n", true, screen_position{4, 2}, ""},
      {"libvterm, Shift-F3 before", shift_f3 + "\x1b[?5;3R\x1b[5;3R\x1b[0n", true,
       screen_position{4, 2}, shift_f3},
      {"the report where Shift-F3 would be", shift_f3 + "\x1b[?1;2R" + shift_f3 + "\x1b[0n", true,
       screen_position{0, 1}, shift_f3},
      {"tmux, Shift-F3 before", shift_f3 + "\x1b[25;1R\x1b[0n", true, screen_position{24, 0},
       shift_f3},
      {"tmux, keys around", "ab\x1b[3;7R\x1b[0n", true, screen_position{2, 6}, "ab"},
      {"no status answer yet", "\x1b[?2;2R", false, screen_position{1, 1}, ""},
      {"plain form alone", "x\x1b[9;9R", false, screen_position{8, 8}, "x"},
      {"no report", "q\x1b[0n", true, std::nullopt, "q"},
      {"nothing", "", false, std::nullopt, ""},
  };
  for (const answers_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> got(c.came.begin(), c.came.end());
    // Asked before the answers are taken out, since take_cursor_answers removes them from the same
    // buffer.
    EXPECT_EQ(c.complete, cursor_answers_complete(got));
    const std::optional<screen_position> cursor = take_cursor_answers(got);
    ASSERT_EQ(c.cursor.has_value(), cursor.has_value());
    if (cursor) {
      EXPECT_EQ(c.cursor->row, cursor->row);
      EXPECT_EQ(c.cursor->column, cursor->column);
    }
    EXPECT_EQ(c.keys_left, std::string(got.begin(), got.end()));
  }
}

} // namespace
