// Taking the archive name from a typed line, and the prompt's "Redo from start".

#include "services/console/one_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/archive_name_prompt.h"
#include "platform/dos.h"
#include "platform/dos/test_switch.h"
#include "services/base/string_store.h"
#include "services/console/console_output.h"
#include "tests/support/console_fixture.h"
#include "tests/support/temp_drive.h"

namespace {

// Checks how a typed line is cut down to one item, first directly and then through the prompt that
// asks again. The table test calls take_one_item on each line; the other two queue keystrokes and
// then call read_archive_name, which takes them as its input. The console is pretended and the
// screen sized before output starts, and the keys are queued before the read because nothing types
// during it.
struct item_case {
  std::string line;
  bool accepted;
  std::string item;
};

TEST(take_one_item, the_item_rules) {
  const std::vector<item_case> cases = {
      {"GAME", true, "GAME"},
      {"  GAME   ", true, "GAME"},
      {"\t\n GAME", true, "GAME"},
      {"GAME\t", true, "GAME\t"}, // only 20h is trimmed at the end
      {"MY GAME", true, "MY GAME"},
      {"\"MY GAME\"", true, "MY GAME"},
      {"\"A,B\"", true, "A,B"},
      {"\" GAME \"", true, " GAME "}, // nothing trimmed inside quotes
      {"  \"GAME\"  \t", true, "GAME"},
      {"\"GAME", true, "GAME"}, // no closing quote: to the end
      {"\"GAME  ", true, "GAME  "},
      {"GA\"ME", true, "GA\"ME"}, // a quote not first is an ordinary character
      {"", true, ""},
      {"     ", true, ""},
      {"\"\"", true, ""},
      {"A,B", false, ""},
      {"GAME,", false, ""},
      {",", false, ""},
      {"\"A\" B", false, ""},
      {"\"A\",", false, ""},
      {"\"A\"\"", false, ""},
  };
  for (const item_case &c : cases) {
    SCOPED_TRACE(c.line);
    item_result result = take_one_item(c.line);
    EXPECT_EQ(result.accepted, c.accepted);
    // In refused rows the item is not compared, so their empty strings are only fillers.
    if (c.accepted) {
      EXPECT_EQ(result.item, c.item);
    }
  }
}

// Scan code 1Ch in the high byte, CR (0Dh) in the low byte.
constexpr uint16_t enter = 0x1C0D;

std::vector<uint16_t> line_of(std::string_view text) {
  std::vector<uint16_t> keys = typed(text);
  keys.push_back(enter);
  return keys;
}

const std::string prompt(archive_name_prompt);

TEST(read_archive_name, redo_from_start_then_the_prompt_again) {
  ASSERT_TRUE(set_up_string_store());
  temp_drive drive;
  pretend_console(true, true);
  set_screen_size(25, 80);
  start_console_output();
  push_keys(line_of("A,B"));
  push_keys(line_of("\"A\" B"));
  push_keys(line_of("  GAME  "));
  EXPECT_EQ(read_archive_name(), "GAME");
  // A refused line takes three rows: its text, a blank one and the message. Two refusals fill rows
  // 0 to 5, which puts the accepted line on row 6.
  const std::vector<std::string> rows = {
      prompt + "A,B",    "", "Redo from start", prompt + "\"A\" B", "", "Redo from start",
      prompt + "  GAME", "",
  };
  for (size_t row = 0; row < rows.size(); ++row)
    EXPECT_EQ(screen_row_text(static_cast<int>(row)), rows[row]) << "row " << row;
  EXPECT_EQ(output_position().row, 7); // the row after the accepted line
  EXPECT_EQ(output_position().column, 0);
}

TEST(read_archive_name, transcript_on_redirected_output) {
  ASSERT_TRUE(set_up_string_store());
  temp_drive drive;
  pretend_console(true, false);
  set_screen_size(25, 80);
  handle_file out(stdout_handle);
  start_console_output();
  push_keys(line_of("A,B"));
  push_keys(line_of(""));
  EXPECT_EQ(read_archive_name(), "");
  // The empty line is accepted as an empty name, so the message appears once, for the comma.
  EXPECT_EQ(out.contents(), prompt + "A,B\r\n\r\nRedo from start\r\n" + prompt + "\r\n");
}

} // namespace
