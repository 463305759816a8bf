// Display memory shown as plain lines, checked by the bytes and through a terminal emulator.

#include "platform/bios/plain_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/vterm_screen.h"

namespace {

constexpr int rows = 3;
constexpr int columns = 20;

struct plain_terminal {
  plain_lines lines;
  std::vector<uint8_t> cells = std::vector<uint8_t>(rows * columns, ' ');
  std::unique_ptr<vterm_screen> screen = make_vterm_screen(6, columns);
  std::string sent;
  plain_terminal() { plain_start(lines, {0, 0}); }
  void put(int row, int column, std::string_view text) {
    for (char c : text)
      cells[static_cast<size_t>(row * columns + column++)] = static_cast<uint8_t>(c);
  }
  // One change, then the terminal brought up to date, settled before a wait when asked.
  std::string follow(screen_position cursor, bool settle = true) {
    plain_follow(lines, cells, columns, cursor, settle);
    std::string bytes = lines.output;
    lines.output.clear();
    feed_vterm(*screen, bytes);
    sent += bytes;
    return bytes;
  }
};

TEST(plain_lines, typing_and_editing_use_cr_and_bs_alone) {
  plain_terminal t;
  t.put(0, 0, "Nom : ");
  EXPECT_EQ("Nom : ", t.follow({0, 6}));
  t.put(0, 6, "AB");
  EXPECT_EQ("AB", t.follow({0, 8}));
  t.put(0, 7, " ");
  EXPECT_EQ("\b \b", t.follow({0, 7})); // Backspace
  t.put(0, 0, "N");
  t.put(0, 6, "XYZ");
  EXPECT_EQ("\bXYZ\b\b", t.follow({0, 7})); // the change starts at the cursor: BS, not CR
  t.put(0, 0, "M");
  EXPECT_EQ("\rM", t.follow({0, 1})); // far back: CR and the text again
  EXPECT_EQ("Mom : XYZ", vterm_row(*t.screen, 0));
  EXPECT_EQ(std::string::npos, t.sent.find('\x1b'));
}

TEST(plain_lines, rows_left_downwards_end_as_they_stand) {
  plain_terminal t;
  t.put(0, 0, "first");
  t.follow({0, 5}, false);
  t.put(1, 0, "second");
  t.put(2, 0, "third");
  t.follow({2, 5});
  // Display memory scrolls: the rows that went up are not written again.
  for (int column = 0; column < columns; ++column) {
    t.cells[static_cast<size_t>(column)] = t.cells[static_cast<size_t>(columns + column)];
    t.cells[static_cast<size_t>(columns + column)] =
        t.cells[static_cast<size_t>(2 * columns + column)];
    t.cells[static_cast<size_t>(2 * columns + column)] = ' ';
  }
  plain_scroll_up(t.lines, 0, 2);
  t.put(2, 0, "fourth");
  t.follow({2, 6});
  EXPECT_EQ("first\r\nsecond\r\nthird\r\nfourth", t.sent);
}

// Text that display memory does not hold (another program's, on the line) stays, and display
// memory's blanks do not erase it.
TEST(plain_lines, text_of_another_program_on_the_line_stays) {
  plain_terminal t;
  feed_vterm(*t.screen, "tool: ");
  plain_start(t.lines, {1, 6});
  t.put(1, 6, "ok");
  EXPECT_EQ("ok", t.follow({1, 8}));
  EXPECT_EQ("tool: ok", vterm_row(*t.screen, 0));
}

} // namespace
