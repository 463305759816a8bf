// The console line editor: one line of up to 255 bytes, echoed after the prompt and wrapping
// over the following rows, with the key table of line_editor_keys.cpp.

#include "services/console/line_editor.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "platform/bios.h"
#include "platform/dos.h"
#include "services/base/error_codes.h"
#include "services/base/program_stop.h"
#include "services/console/console_output.h"
#include "services/console/line_editor_keys.h"

namespace {

inline constexpr size_t longest_pending_keys = 16;
inline constexpr int tab_stop = 8;
inline constexpr int key_label_count = 10;

struct editor {
  std::string text;
  size_t cursor = 0;
  bool insert = false;
  bool draw = false; // the output is the screen
  bool keys_from_bios = false;
  int rows = 0;
  int columns = 1;
  screen_position start{}; // where index 0 is drawn; goes up as the area scrolls
  size_t shown = 0;        // characters of the line on the screen now
};

// The label line lives on the screen's unscrolled last row, so it stays on from line to line.
bool key_labels_on = false;

void beep() { dos_direct_output(0x07); }

int area_bottom(const editor &e) { return scrolling_area_bottom(e.rows); }

long offset_of(const editor &e, size_t index) {
  return static_cast<long>(e.start.column) + static_cast<long>(index);
}

screen_position position_of(const editor &e, size_t index) {
  long offset = offset_of(e, index);
  return {e.start.row + static_cast<int>(offset / e.columns), static_cast<int>(offset % e.columns)};
}

// Scrolls the area until `row` is on it; the line moves up with it.
int bring_row_into_area(editor &e, int row) {
  while (row > area_bottom(e)) {
    screen_scroll_up(0, area_bottom(e));
    --e.start.row;
    --row;
  }
  return row;
}

// Draws the line from `from` to its end and blanks what an older, longer line left behind.
void redraw_from(editor &e, size_t from) {
  if (e.draw) {
    screen_show_cursor(false);
    size_t end = std::max(e.text.size(), e.shown);
    for (size_t i = from; i < end; ++i) {
      screen_position at = position_of(e, i);
      at.row = bring_row_into_area(e, at.row);
      uint8_t byte = i < e.text.size() ? static_cast<uint8_t>(e.text[i]) : ' ';
      if (at.row < 0) continue;
      screen_put_cell(at.row, at.column, byte);
      if (at.column == 0 && offset_of(e, i) > 0) screen_set_row_continued(at.row, true);
    }
  }
  e.shown = e.text.size();
}

void place_cursor(editor &e) {
  if (!e.draw) return;
  screen_position at = position_of(e, e.cursor);
  at.row = std::max(bring_row_into_area(e, at.row), 0);
  // The line goes on there: a cursor at the start of the row is not after a line just ended.
  if (at.column == 0 && offset_of(e, e.cursor) > 0) screen_set_row_continued(at.row, true);
  screen_set_cursor(at);
  screen_set_cursor_shape(e.insert ? cursor_shape::half_block : cursor_shape::underline);
  screen_show_cursor(true);
}

void draw_key_labels(const editor &e) {
  if (!e.draw) return;
  int row = e.rows - 1;
  for (int column = 0; column < e.columns; ++column)
    screen_put_cell(row, column, ' ');
  if (!key_labels_on) return;
  int field = std::max(e.columns / key_label_count, 1);
  for (int key = 1; key <= key_label_count; ++key) {
    std::string label = std::to_string(key); // no key has a text assigned
    int column = (key - 1) * field;
    for (char c : label) {
      if (column < e.columns) screen_put_cell(row, column, static_cast<uint8_t>(c));
      ++column;
    }
  }
}

// A redirected standard input gives characters only; a NUL byte stands for no key and is
// passed over, so that it cannot be taken for Ctrl-Break (0000h). At its end the text typed so
// far goes to a redirected output first, so that the report follows it as on the screen.
bios_key read_key(const editor &e) {
  if (e.keys_from_bios) return bios_read_key();
  for (;;) {
    uint8_t byte = 0;
    dos_result read = dos_read(stdin_handle, std::span<uint8_t>(&byte, 1));
    if (!read.ok() || read.value == 0) {
      if (!e.draw) show_bytes(e.text);
      fail(error::input_past_end);
    }
    if (byte != 0) return byte;
  }
}

bool more_keys_waiting(const editor &e) { return e.keys_from_bios && bios_peek_key().has_value(); }

// Writes bytes at the cursor as typed characters; a change that would pass 255 characters is
// refused whole, with one beep.
void put_text(editor &e, std::string_view bytes) {
  size_t length = e.text.size();
  size_t new_length = e.insert ? length + bytes.size() : std::max(length, e.cursor + bytes.size());
  if (new_length > static_cast<size_t>(longest_line_chars)) {
    beep();
    return;
  }
  if (e.insert) {
    e.text.insert(e.cursor, bytes);
  } else {
    e.text.replace(e.cursor, std::min(bytes.size(), length - e.cursor), bytes);
  }
  size_t from = e.cursor;
  e.cursor += bytes.size();
  redraw_from(e, from);
}

void erase(editor &e, size_t at, size_t count) {
  e.text.erase(at, count);
  redraw_from(e, at);
}

size_t word_left_of(const std::string &text, size_t cursor) {
  size_t i = cursor;
  while (i > 0 && !is_word_byte(static_cast<uint8_t>(text[i - 1])))
    --i;
  while (i > 0 && is_word_byte(static_cast<uint8_t>(text[i - 1])))
    --i;
  return i;
}

size_t word_right_of(const std::string &text, size_t cursor) {
  size_t i = std::min(cursor + 1, text.size());
  while (i < text.size() && is_word_byte(static_cast<uint8_t>(text[i])))
    ++i;
  while (i < text.size() && !is_word_byte(static_cast<uint8_t>(text[i])))
    ++i;
  return i;
}

bool action_ends_insert(edit_action action) {
  switch (action) {
  case edit_action::enter:
  case edit_action::left:
  case edit_action::right:
  case edit_action::home:
  case edit_action::end:
  case edit_action::word_left:
  case edit_action::word_right:
  case edit_action::erase_to_end:
  case edit_action::erase_line:
  case edit_action::end_insert:
    return true;
  default:
    return false;
  }
}

void carry_out(editor &e, edit_action action) {
  if (action_ends_insert(action)) e.insert = false;
  size_t length = e.text.size();
  switch (action) {
  case edit_action::backspace:
    if (length == 0) break;
    if (e.cursor == 0) {
      erase(e, 0, 1);
    } else {
      --e.cursor;
      erase(e, e.cursor, 1);
    }
    break;
  case edit_action::delete_char:
    if (e.cursor < length) erase(e, e.cursor, 1);
    break;
  case edit_action::left:
    if (e.cursor > 0) --e.cursor;
    break;
  case edit_action::right:
    if (e.cursor < length) {
      ++e.cursor;
    } else {
      put_text(e, " ");
    }
    break;
  case edit_action::home:
    e.cursor = 0;
    break;
  case edit_action::end:
    e.cursor = length;
    break;
  case edit_action::word_left:
    e.cursor = word_left_of(e.text, e.cursor);
    break;
  case edit_action::word_right:
    e.cursor = word_right_of(e.text, e.cursor);
    break;
  case edit_action::erase_to_end:
    erase(e, e.cursor, length - e.cursor);
    break;
  case edit_action::erase_line:
    e.cursor = 0;
    erase(e, 0, length);
    break;
  case edit_action::toggle_insert:
    e.insert = !e.insert;
    break;
  case edit_action::tab:
    put_text(e, std::string(static_cast<size_t>(tab_stop) - e.cursor % tab_stop, ' '));
    break;
  case edit_action::toggle_key_labels:
    key_labels_on = !key_labels_on;
    draw_key_labels(e);
    break;
  case edit_action::beep:
    beep();
    break;
  default:
    break;
  }
  place_cursor(e);
}

// Ctrl-C or Ctrl-Break: "*Break*" goes right after the typed text, so the cursor (or, on
// redirected output, the echo of the text) gets there first.
[[noreturn]] void break_line(editor &e) {
  e.cursor = e.text.size();
  if (e.draw) {
    place_cursor(e);
    set_output_position(position_of(e, e.cursor));
  } else {
    show_bytes(e.text);
  }
  drop_result(dos_flush_and_read(0)); // the break is what counts: the pending keys are gone
  break_program();
}

// The output position where the cursor stood at Enter. A cursor after a line that ends at the
// right edge stands for the pending move to the next row, so the end of line moves one row.
screen_position enter_position(const editor &e) {
  screen_position at = position_of(e, e.cursor);
  long offset = offset_of(e, e.cursor);
  if (e.cursor == e.text.size() && offset > 0 && offset % e.columns == 0)
    return {at.row - 1, e.columns};
  return at;
}

void finish_line(editor &e) {
  if (e.draw) {
    place_cursor(e);
    set_output_position(enter_position(e));
  } else {
    show_bytes(e.text);
  }
}

editor start_editor() {
  editor e;
  e.draw = output_to_screen();
  e.keys_from_bios = handle_is_console_device(stdin_handle, device_is_console_input);
  if (e.draw) {
    e.rows = screen_rows();
    e.columns = std::max(screen_columns(), 1);
    e.start = output_position();
  }
  place_cursor(e);
  return e;
}

} // namespace

std::string edit_line() {
  editor e = start_editor();
  std::string pending; // typed characters gathered while more keys wait
  for (;;) {
    bios_key key = read_key(e);
    edit_action action = edit_action_of_key(key);
    if (action == edit_action::text) {
      pending += static_cast<char>(key & 0xFF);
      if (pending.size() < longest_pending_keys && more_keys_waiting(e)) continue;
    }
    if (!pending.empty()) {
      put_text(e, pending);
      pending.clear();
      place_cursor(e);
    }
    if (action == edit_action::text) continue;
    if (action == edit_action::enter) {
      e.insert = false;
      finish_line(e);
      return e.text;
    }
    if (action == edit_action::break_run) break_line(e);
    carry_out(e, action);
  }
}

void reset_line_editor() { key_labels_on = false; }
