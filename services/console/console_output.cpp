// Console output: text items by the fit rule, on the screen's display memory or on redirected
// standard output, one byte at a time.

#include "services/console/console_output.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/dos.h"

namespace {

struct console_state {
  bool to_screen = false;
  int width = 80;
  screen_position position{0, 0}; // on the screen; column == width: the row move is pending
  int redirected_column = 0;      // characters already on the redirected line
};

console_state console;

int area_bottom() { return scrolling_area_bottom(screen_rows()); }

void move_cursor_to_position() {
  screen_set_cursor({console.position.row, std::min(console.position.column, console.width - 1)});
}

// From the area's bottom row, or from the last row below it, the area scrolls and the position
// stays on (or comes back to) the bottom row of the area.
void go_to_next_row() {
  int bottom = area_bottom();
  if (console.position.row >= bottom) {
    screen_scroll_up(0, bottom);
    console.position.row = bottom;
  } else {
    ++console.position.row;
  }
  console.position.column = 0;
}

// Output that starts on the last row, below the area, first scrolls the area and goes on from
// the row above the last, at the same column.
void leave_last_row() {
  if (console.position.row <= area_bottom()) return;
  screen_scroll_up(0, area_bottom());
  console.position.row = area_bottom();
}

void show_screen_byte(uint8_t byte) {
  leave_last_row();
  if (console.position.column >= console.width) {
    go_to_next_row();
    screen_set_row_continued(console.position.row, true);
  }
  const screen_position cell = console.position;
  ++console.position.column;
  screen_put_cell_and_cursor(
      cell.row, cell.column, byte,
      {console.position.row, std::min(console.position.column, console.width - 1)});
}

// The result is not looked at: a byte that cannot be written is lost and output goes on.
void write_stdout_byte(uint8_t byte) {
  drop_result(dos_write(stdout_handle, std::span<const uint8_t>(&byte, 1)));
}

int chars_on_line() {
  return console.to_screen ? console.position.column : console.redirected_column;
}

} // namespace

bool handle_is_console_device(uint16_t handle, uint16_t console_bit) {
  dos_result info = dos_device_info(handle);
  return info.ok() && (info.value & device_is_character) != 0 && (info.value & console_bit) != 0;
}

void start_console_output() {
  console.to_screen = handle_is_console_device(stdout_handle, device_is_console_output);
  console.width = screen_columns();
  console.redirected_column = 0;
  if (console.to_screen) console.position = screen_cursor();
}

void reset_console_output() { console = {}; }

bool output_to_screen() { return console.to_screen; }

screen_position output_position() {
  if (console.to_screen) return console.position;
  return {0, console.redirected_column};
}

void set_output_position(screen_position position) {
  if (console.to_screen) {
    console.position = position;
  } else {
    console.redirected_column = position.column;
  }
}

void take_output_position_from_cursor() {
  if (!console.to_screen) return;
  console.position = screen_cursor();
  // On the last row: one end of line, which scrolls the area and brings the position into it.
  if (console.position.row >= screen_rows() - 1) {
    go_to_next_row();
    screen_set_row_continued(console.position.row, false);
    move_cursor_to_position();
  }
}

void show_bytes(std::string_view bytes) {
  for (char c : bytes) {
    auto byte = static_cast<uint8_t>(c);
    if (console.to_screen) {
      show_screen_byte(byte);
    } else {
      write_stdout_byte(byte);
      ++console.redirected_column;
    }
  }
}

void show_end_of_line() {
  if (console.to_screen) {
    leave_last_row();
    go_to_next_row();
    screen_set_row_continued(console.position.row, false);
    move_cursor_to_position();
  } else {
    write_stdout_byte(0x0D);
    write_stdout_byte(0x0A);
    console.redirected_column = 0;
  }
}

// The fit rule: an item that does not fit in what is left of a line that is not empty starts
// a new line; at the start of a line it is shown from there, wrapping when it is long.
void show_text(std::string_view text, bool end_of_line) {
  int c = chars_on_line();
  auto n = static_cast<long>(text.size());
  int w = console.width;
  if (c != 0 && (n >= 256 || c > w || w - c < n)) show_end_of_line();
  show_bytes(text);
  if (end_of_line) show_end_of_line();
}
