// The line editor: key scripts and the line, the beeps and the screen rows they leave.

#include "services/console/line_editor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/dos/test_switch.h"
#include "services/base/program_stop.h"
#include "services/console/console_output.h"
#include "tests/support/console_fixture.h"
#include "tests/support/expect_fail.h"
#include "tests/support/temp_drive.h"

namespace {

namespace key {
// A key word holds the scan code in its high byte and the character in its low byte, the form INT
// 16h returns. enter is thus scan code 1Ch with character 0Dh, while cursor and function keys have
// 0 as their character.
constexpr uint16_t enter = 0x1C0D, backspace = 0x0E08, tab = 0x0F09, esc = 0x011B;
constexpr uint16_t home = 0x4700, end = 0x4F00, left = 0x4B00, right = 0x4D00;
constexpr uint16_t ins = 0x5200, del = 0x5300, up = 0x4800, down = 0x5000, page_up = 0x4900;
constexpr uint16_t ctrl_left = 0x7300, ctrl_right = 0x7400, ctrl_end = 0x7500;
constexpr uint16_t ctrl_home = 0x7700, shift_tab = 0x0F00, ctrl_2 = 0x0300;
constexpr uint16_t f1 = 0x3B00, f12 = 0x8600, shift_f1 = 0x5400, alt_a = 0x1E00;
// ctrl_break is a word of all zero bits, so it differs from ctrl_2 (0x0300) by the scan code
// alone. A test for a zero low byte cannot tell the two apart.
constexpr uint16_t ctrl_up = 0x8D00, ctrl_break = 0x0000;
constexpr uint16_t ctrl_a = 0x1E01, ctrl_b = 0x3002, ctrl_c = 0x2E03, ctrl_e = 0x1205;
constexpr uint16_t ctrl_f = 0x2106, ctrl_g = 0x2207, ctrl_j = 0x240A, ctrl_k = 0x250B;
constexpr uint16_t ctrl_l = 0x260C, ctrl_n = 0x310E, ctrl_r = 0x1312, ctrl_t = 0x1414;
constexpr uint16_t ctrl_u = 0x1615, ctrl_z = 0x2C1A, ctrl_backslash = 0x2B1C;
constexpr uint16_t ctrl_rbracket = 0x1B1D, ctrl_caret = 0x071E, ctrl_backspace = 0x0E7F;
// A character entered by its number with Alt has no key of its own, so the scan code is 0 and the
// whole value is the character.
constexpr uint16_t alt_128 = 0x0080, alt_254 = 0x00FE, alt_255 = 0x00FF;
} // namespace key

// Joins the parts in the order given. A part can be a typed text or a braced list of key words,
// which lets a table row switch between the two freely.
std::vector<uint16_t> script(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> keys;
  for (const auto &part : parts)
    keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

// The parentheses matter: with braces the vector would hold two keys, count and one_key. Called
// with 'A' it yields words of 0x0041, scan code 0, which the editor must still take as text.
std::vector<uint16_t> repeated(uint16_t one_key, size_t count) {
  return std::vector<uint16_t>(count, one_key);
}

// One key script for redirected output, where the line returned and the beeps are all that can be
// seen.
struct key_case {
  const char *name;
  std::vector<uint16_t> keys; // Enter is added at the end
  // The text edit_line must return. Enter takes the whole line wherever the cursor stands, so a
  // case that ends on Home still expects all of it.
  std::string line;
  // How many BEL bytes must come before the line in the output. With the default of 0, a case that
  // says nothing about beeps also fails on an unexpected one.
  int beeps = 0;
};

using key::enter;

// Many scripts end in a typed X whose place shows where the cursor was and whether insert mode was
// on: after GAME and Home, X gives XAME when overwriting and XGAME when inserting. The limit is
// 255 characters. A Tab at column 2 adds 6 blanks to reach 8, but one at column 250 would have to
// reach 256, so it beeps and adds nothing.
const std::vector<key_case> key_cases = {
    {"plain", script({typed("GAME")}), "GAME"},
    {"blanks are kept", script({typed("  GAME   ")}), "  GAME   "},
    {"Home then overwrite", script({typed("GAME"), {key::home}, typed("X")}), "XAME"},
    {"Home, Ins, insert", script({typed("GAME"), {key::home, key::ins}, typed("X")}), "XGAME"},
    {"Home ends insert", script({typed("GAME"), {key::ins, key::home}, typed("X")}), "XAME"},
    {"Ctrl-R toggles insert", script({typed("AB"), {key::ctrl_k, key::ctrl_r}, typed("X")}), "XAB"},
    {"Ins twice is overwrite", script({typed("AB"), {key::home, key::ins, key::ins}, typed("X")}),
     "XB"},
    {"Ctrl-J ends insert", script({typed("AB"), {key::home, key::ins, key::ctrl_j}, typed("X")}),
     "XB"},
    {"Ctrl-K and Ctrl-N",
     script({typed("AB"), {key::ctrl_k}, typed("X"), {key::ctrl_n}, typed("Y")}), "XBY"},
    {"Backspace at the end", script({typed("ABC"), {key::backspace}}), "AB"},
    {"Backspace in the middle", script({typed("ABC"), {key::left, key::backspace}}), "AC"},
    {"Backspace at the start deletes under", script({typed("ABC"), {key::home, key::backspace}}),
     "BC"},
    {"Backspace on an empty line", {key::backspace}, ""},
    {"Del under the cursor", script({typed("ABC"), {key::home, key::del}}), "BC"},
    {"Del at the end", script({typed("ABC"), {key::del}}), "ABC"},
    {"Right at the end adds a blank", script({typed("GAME"), {key::right}}), "GAME "},
    {"Right in the line moves", script({typed("AB"), {key::home, key::right}, typed("X")}), "AX"},
    {"Left at the start", script({{key::left}, typed("X")}), "X"},
    {"Ctrl-] is Left, Ctrl-\\ is Right",
     script(
         {typed("ABC"), {key::ctrl_rbracket, key::ctrl_rbracket, key::ctrl_backslash}, typed("X")}),
     "ABX"},
    {"Tab to the next multiple of 8", script({typed("AB"), {key::tab}, typed("C")}), "AB      C"},
    {"Tab on a stop gives 8 blanks", script({typed("ABCDEFGH"), {key::tab}}), "ABCDEFGH        "},
    {"Tab inserts in insert mode", script({typed("ABC"), {key::home, key::ins, key::tab}}),
     "        ABC"},
    {"Ctrl-Left over separators", script({typed("AB, CD"), {key::ctrl_left}, typed("X")}),
     "AB, XD"},
    {"Ctrl-B twice", script({typed("AB, CD"), {key::ctrl_b, key::ctrl_b}, typed("X")}), "XB, CD"},
    {"Ctrl-Left from trailing blanks", script({typed("AB  "), {key::ctrl_left}, typed("X")}),
     "XB  "},
    {"Ctrl-Right to the next word",
     script({typed("AB, CD EF"), {key::home, key::ctrl_right}, typed("X")}), "AB, XD EF"},
    {"Ctrl-F twice",
     script({typed("AB, CD EF"), {key::home, key::ctrl_f, key::ctrl_f}, typed("X")}), "AB, CD XF"},
    {"Ctrl-Right from a separator",
     script({typed("A  CD"), {key::home, key::right, key::ctrl_right}, typed("X")}), "A  XD"},
    {"Ctrl-Right in the last word goes to the end",
     script({typed("AB"), {key::home, key::ctrl_right}, typed("X")}), "ABX"},
    {"Ctrl-End erases to the end",
     script({typed("ABCDEF"), {key::home, key::right, key::right, key::ctrl_end}}), "AB"},
    {"Ctrl-E erases to the end", script({typed("ABCDEF"), {key::left, key::ctrl_e}}), "ABCDE"},
    {"Esc erases the line", script({typed("GAME"), {key::esc}, typed("X")}), "X"},
    {"Ctrl-U erases the line", script({typed("GAME"), {key::ctrl_u}}), ""},
    {"Enter anywhere takes the whole line", script({typed("GAME"), {key::home}}), "GAME"},
    {"control keys taken as text",
     {key::ctrl_a, key::ctrl_z, key::ctrl_backspace, key::alt_128, key::alt_254, key::alt_255},
     "\x01\x1A\x7F\x80\xFE\xFF"},
    {"keys with no meaning beep",
     script({typed("A"),
             {key::up, key::down, key::page_up, key::ctrl_home, key::ctrl_l, key::shift_tab,
              key::ctrl_g, key::ctrl_caret, key::alt_a, key::shift_f1, key::ctrl_2},
             typed("B")}),
     "AB", 11},
    {"function keys and unknown keys are ignored",
     script({typed("A"), {key::f1, key::f12, key::ctrl_up}, typed("B")}), "AB", 0},
    {"the 256th character beeps", script({repeated('A', 255), {key::end}, typed("B")}),
     std::string(255, 'A'), 1},
    {"inserting into a full line beeps",
     script({repeated('A', 255), {key::home, key::ins}, typed("B")}), std::string(255, 'A'), 1},
    {"overwriting a full line is fine", script({repeated('A', 255), {key::home}, typed("B")}),
     "B" + std::string(254, 'A'), 0},
    {"Right at the end of a full line beeps", script({repeated('A', 255), {key::right}}),
     std::string(255, 'A'), 1},
    {"a Tab that would overfill beeps", script({repeated('A', 250), {key::tab}}),
     std::string(250, 'A'), 1},
    // 16 of the B's gather while more keys wait and would make 256: refused together with one
    // beep; the last 4 form a group of their own.
    {"a group of 16 pending keys is refused whole",
     script({repeated('A', 240), {key::end}, repeated('B', 20)}), std::string(240, 'A') + "BBBB",
     1},
};

// Runs the table with keys from the keyboard and output going to a file. The fixtures live inside
// the loop, so each case sets up its own and drops them before the next.
TEST(line_editor, key_table_on_redirected_output) {
  for (const key_case &c : key_cases) {
    SCOPED_TRACE(c.name);
    temp_drive drive;
    pretend_console(true, false);
    set_screen_size(25, 80);
    handle_file out(stdout_handle);
    start_console_output();
    // The table is const, so Enter is appended to a copy.
    std::vector<uint16_t> keys = c.keys;
    keys.push_back(enter);
    // The whole script is queued before the editor starts, so it finds further keys waiting while
    // it works. The case with the group of 16 pending keys depends on that.
    push_keys(keys);
    EXPECT_EQ(edit_line(), c.line);
    // The beeps as they came, then the line written at Enter; nothing drawn while editing.
    EXPECT_EQ(out.contents(), std::string(static_cast<size_t>(c.beeps), '\a') + c.line);
    // Enter is the last key pushed, so an empty queue shows that the editor read the script to its
    // end.
    EXPECT_FALSE(bios_peek_key().has_value());
  }
}

// One key script for a real screen, checked by what the rows show and where the output position
// ends up.
struct screen_case {
  const char *name;
  std::vector<uint16_t> keys; // up to and including Enter
  // Rows from the top of the screen down, without trailing blanks: an emptied line leaves ">" and
  // not "> ". Rows below the last one listed are not compared, so an empty string is given where a
  // row must be blank.
  std::vector<std::string> rows;
  // Counted from 0, with the prompt taking two columns. 25 letters end at cell 27, which is row 1,
  // column 7; eight Lefts go back to cell 19, still on row 0, and one Right then gives row 1,
  // column 0. Text that just fills the row stays at column 20, one past the last cell, instead of
  // moving to row 1.
  screen_position at_enter; // the output position that Enter leaves
};

// A 6 x 20 screen; "> " stands for the prompt.
const std::vector<screen_case> screen_cases = {
    {"echo after the prompt", script({typed("GAME"), {enter}}), {"> GAME", ""}, {0, 6}},
    {"Esc clears the screen",
     script({typed("GAME"), {key::esc}, typed("X"), {enter}}),
     {"> X", ""},
     {0, 3}},
    {"Backspace at the start redraws",
     script({typed("ABC"), {key::home, key::backspace, enter}}),
     {"> BC"},
     {0, 2}},
    {"Ctrl-End blanks the rest",
     script({typed("ABCDEF"), {key::home, key::ctrl_end, enter}}),
     {">", ""},
     {0, 2}},
    {"insert redraws the rest of the line",
     script({typed("GAME"), {key::home, key::ins}, typed("XY"), {enter}}),
     {"> XYGAME"},
     {0, 4}},
    {"a line wrapping over two rows",
     script({typed("ABCDEFGHIJKLMNOPQRSTUVWXY"), {enter}}),
     {"> ABCDEFGHIJKLMNOPQR", "STUVWXY", ""},
     {1, 7}},
    {"Left crosses back over the row boundary",
     script({typed("ABCDEFGHIJKLMNOPQRSTUVWXY"), repeated(key::left, 8), {enter}}),
     {"> ABCDEFGHIJKLMNOPQR", "STUVWXY"},
     {0, 19}},
    {"Right crosses forward over the row boundary",
     script({typed("ABCDEFGHIJKLMNOPQRSTUVWXY"), repeated(key::left, 8), {key::right, enter}}),
     {"> ABCDEFGHIJKLMNOPQR", "STUVWXY"},
     {1, 0}},
    {"Esc on two rows clears both",
     script({typed("ABCDEFGHIJKLMNOPQRSTUVWXY"), {key::esc, enter}}),
     {">", ""},
     {0, 2}},
    // The text ends at the right edge: the end of line after Enter moves one row, not two.
    {"a line ending at the right edge",
     script({typed("ABCDEFGHIJKLMNOPQR"), {enter}}),
     {"> ABCDEFGHIJKLMNOPQR", ""},
     {0, 20}},
};

// Puts both input and output on the console and prints the prompt without a line end, so that
// editing begins on row 0 at column 2.
void start_prompt_on_screen(int rows, int columns) {
  temp_drive drive;
  pretend_console(true, true);
  set_screen_size(rows, columns);
  start_console_output();
  show_text("> ", false);
}

// Each case starts again from a new prompt, so the expected rows and positions can all be counted
// from the top left.
TEST(line_editor, screen_rows_and_the_cursor) {
  for (const screen_case &c : screen_cases) {
    SCOPED_TRACE(c.name);
    start_prompt_on_screen(6, 20);
    push_keys(c.keys);
    edit_line();
    for (size_t row = 0; row < c.rows.size(); ++row)
      EXPECT_EQ(screen_row_text(static_cast<int>(row)), c.rows[row]) << "row " << row;
    EXPECT_EQ(output_position().row, c.at_enter.row);
    EXPECT_EQ(output_position().column, c.at_enter.column);
  }
}

// On 6 rows the text area is rows 0 to 4, and row 5 lies outside it. A line that wraps on row 4
// must scroll the area by one and leave row 5 alone.
TEST(line_editor, a_line_reaching_the_bottom_scrolls_the_area) {
  temp_drive drive;
  pretend_console(true, true);
  set_screen_size(6, 20);
  start_console_output();
  // Four lines fill rows 0 to 3 and push the prompt down to row 4.
  for (const char *text : {"top", "second", "", ""})
    show_text(text, true);
  // Fills row 5 with a marker that a scroll of the whole screen would move or erase.
  for (int column = 0; column < 20; ++column)
    screen_put_cell(5, column, 'Z');
  show_text("> ", false); // on row 4, the bottom of the area
  // 18 letters fit after the prompt and 7 wrap, which causes the scroll. Home comes afterwards, so
  // the editor must know that the start of its line has moved from row 4 to row 3.
  push_keys(script({typed("ABCDEFGHIJKLMNOPQRSTUVWXY"), {key::home, enter}}));
  EXPECT_EQ(edit_line(), "ABCDEFGHIJKLMNOPQRSTUVWXY");
  // "top" has scrolled away, and the other rows have each moved up by one.
  EXPECT_EQ(screen_row_text(0), "second");
  EXPECT_EQ(screen_row_text(3), "> ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(screen_row_text(4), "STUVWXY");
  EXPECT_EQ(screen_row_text(5), std::string(20, 'Z'));
  EXPECT_EQ(output_position().row, 3); // Home: back on the row that scrolled up
  EXPECT_EQ(output_position().column, 2);
}

// Ctrl-T acts on the bottom row and adds nothing to the line: A and B, typed on either side of it,
// stay neighbours on row 0.
TEST(line_editor, ctrl_t_switches_the_key_label_line) {
  start_prompt_on_screen(6, 20);
  push_keys(script({typed("A"), {key::ctrl_t}, typed("B"), {enter}}));
  EXPECT_EQ(edit_line(), "AB");
  // The labels take exactly the 20 columns of this screen.
  EXPECT_EQ(screen_row_text(5), "1 2 3 4 5 6 7 8 9 10");
  EXPECT_EQ(screen_row_text(0), "> AB");
  // A second call switches the labels off again, so their state must outlast a single edit_line.
  push_keys(std::vector<uint16_t>{key::ctrl_t, enter});
  EXPECT_EQ(edit_line(), "");
  EXPECT_EQ(screen_row_text(5), "");
}

// Both break keys must leave edit_line by a program_stop, with the typed text still on the screen.
TEST(line_editor, ctrl_c_and_ctrl_break_stop_after_the_text) {
  for (uint16_t break_key : {key::ctrl_c, key::ctrl_break}) {
    SCOPED_TRACE(break_key);
    start_prompt_on_screen(6, 20);
    // The cursor goes to the end of the text; the keys after the break are thrown away.
    push_keys(script({typed("GAME"), {key::home, break_key}, typed("XY")}));
    // The exception is caught by hand because its kind is checked as well. ADD_FAILURE reports the
    // case where the editor returns normally.
    try {
      edit_line();
      ADD_FAILURE() << "edit_line returned";
    } catch (const program_stop &stop) {
      EXPECT_EQ(stop.why, program_stop::kind::break_key);
    }
    EXPECT_EQ(screen_row_text(0), "> GAME");
    EXPECT_EQ(screen_cursor().row, 0);
    // Column 6 is the 2 of the prompt plus the 4 letters. Home had put the cursor at column 2, so
    // the break itself must have moved it.
    EXPECT_EQ(screen_cursor().column, 6);
    EXPECT_FALSE(bios_peek_key().has_value());
  }
}

// On redirected output the text is held back until Enter. A break comes before that, so the editor
// has to write the text out before it throws.
TEST(line_editor, break_on_redirected_output_writes_the_text_first) {
  temp_drive drive;
  pretend_console(true, false);
  set_screen_size(25, 80);
  handle_file out(stdout_handle);
  start_console_output();
  push_keys(script({typed("GA"), {key::ctrl_c}}));
  try {
    edit_line();
    ADD_FAILURE() << "edit_line returned";
  } catch (const program_stop &stop) {
    EXPECT_EQ(stop.why, program_stop::kind::break_key);
  }
  EXPECT_EQ(out.contents(), "GA");
}

// Bytes from a redirected stdin go through the same editing as keys, and the screen shows the
// result as usual.
TEST(line_editor, redirected_input_is_taken_as_typed_keys) {
  struct input_case {
    std::string input;
    std::string line;
  };
  // The second input is split into two literals because C is a hex digit and would otherwise
  // become part of the \x1D escape. The length 4 in the last case keeps the bytes after the NUL,
  // where a plain C string would end.
  const std::vector<input_case> cases = {
      {"GAME\r", "GAME"},
      {"AB\x1D"
       "C\rrest",
       "AC"},                           // Ctrl-] moves left; what follows Enter stays unread
      {"GAME\n", "GAME"},               // a lone LF reads as CR LF
      {std::string("G\0A\r", 4), "GA"}, // a NUL byte is no key
  };
  for (const input_case &c : cases) {
    SCOPED_TRACE(c.input);
    temp_drive drive;
    pretend_console(false, true);
    set_screen_size(6, 20);
    handle_file in(stdin_handle, c.input);
    start_console_output();
    show_text("> ", false);
    EXPECT_EQ(edit_line(), c.line);
    EXPECT_EQ(screen_row_text(0), "> " + c.line);
  }
}

// Three ways for input to stop before Enter: the end of the input with a screen, a break byte, and
// the end of the input with output redirected too.
TEST(line_editor, redirected_input_ending_before_enter) {
  temp_drive drive;
  pretend_console(false, true);
  set_screen_size(6, 20);
  handle_file in(stdin_handle, "GA");
  start_console_output();
  EXPECT_FAILS_WITH(error::input_past_end, edit_line());
  // No prompt was printed here, so the text starts at column 0.
  EXPECT_EQ(screen_row_text(0), "GA");

  // A 03h byte in the input counts as the break key and must give a program_stop, not the error
  // for input that has ended.
  handle_file in_with_break(stdin_handle, "GA\x03");
  start_console_output();
  try {
    edit_line();
    ADD_FAILURE() << "edit_line returned";
  } catch (const program_stop &stop) {
    EXPECT_EQ(stop.why, program_stop::kind::break_key);
  }

  // On redirected output the text typed so far is written before the failure.
  pretend_console(false, false);
  handle_file in_again(stdin_handle, "GA");
  handle_file out(stdout_handle);
  start_console_output();
  EXPECT_FAILS_WITH(error::input_past_end, edit_line());
  // The exact match also shows that no line end or beep goes out with the text.
  EXPECT_EQ(out.contents(), "GA");
}

} // namespace
