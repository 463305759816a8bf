/*
 * Turns changes of display memory into the fewest terminal bytes it can, by remembering what the
 * terminal shows, where its cursor stands and which scrolling region is set. Each step appends to
 * the output and updates that record together; if the two part, later changes are wrongly skipped
 * or land in the wrong place. Where the terminal's state cannot be known, the record says so, and
 * the next step sends a full sequence. mirror_start must come first, since it sizes the record
 * that the cell calls index.
 */
#include "platform/terminal_mirror.h"

#include <algorithm>
#include <string_view>

#include "platform/cp437.h"

namespace {

void append_number(std::string &out, int number) { out += std::to_string(number); }

// CUP "ESC [ row ; column H", 1-based; shorter moves when the cursor is known nearby.
void move_to(terminal_mirror &mirror, screen_position to) {
  std::string &out = mirror.output;
  const screen_position from = mirror.cursor;
  if (from.row == to.row && from.column == to.column) return;
  if (from.row == to.row && from.row >= 0) {
    int step = to.column - from.column;
    // Column 0 is tested before the single steps because a carriage return is one byte and they
    // take three. From row 4 column 10, column 30 of that row gives "ESC [ 31 G", and row 6 column
    // 0 gives "ESC [ 7 ; 1 H".
    if (to.column == 0) {
      out += '\r';
    } else if (step == -1) {
      out += "\x1b[D";
    } else if (step == 1) {
      out += "\x1b[C";
    } else {
      out += "\x1b[";
      append_number(out, to.column + 1);
      out += 'G';
    }
  } else {
    out += "\x1b[";
    append_number(out, to.row + 1);
    out += ';';
    append_number(out, to.column + 1);
    out += 'H';
  }
  mirror.cursor = to;
}

void write_glyph(terminal_mirror &mirror, int row, int column, uint8_t byte) {
  move_to(mirror, {row, column});
  mirror.output += cp437_glyph(byte);
  mirror.shown[static_cast<size_t>(row * mirror.columns + column)] = byte;
  if (column + 1 < mirror.columns)
    mirror.cursor = {row, column + 1};
  else
    mirror.cursor = {-1, -1};
}

// DECSTBM homes the cursor.
void set_region(terminal_mirror &mirror, int top, int bottom) {
  // The region stays set after a scroll, so repeated scrolls of the same rows send it once.
  if (mirror.region_top == top && mirror.region_bottom == bottom) return;
  mirror.output += "\x1b[";
  append_number(mirror.output, top + 1);
  mirror.output += ';';
  append_number(mirror.output, bottom + 1);
  mirror.output += 'r';
  mirror.region_top = top;
  mirror.region_bottom = bottom;
  mirror.cursor = {-1, -1};
}

} // namespace

void mirror_start(terminal_mirror &mirror, int rows, int columns) {
  mirror.rows = rows;
  mirror.columns = columns;
  mirror.shown.assign(static_cast<size_t>(rows * columns), unknown_cell);
  mirror.cursor = {-1, -1};
  mirror.region_top = -1;
  mirror.region_bottom = -1;
}

void mirror_cell(terminal_mirror &mirror, int row, int column, uint8_t byte) {
  // 00h and 20h both show a blank.
  auto shows = [](uint16_t cell) { return cell == 0 ? uint16_t{' '} : cell; };
  uint16_t &shown = mirror.shown[static_cast<size_t>(row * mirror.columns + column)];
  // An unknown cell is 100h, which no byte equals, so it is always written. When 00h replaces 20h
  // nothing is sent, but the record still takes the new byte.
  if (shows(shown) == shows(byte)) {
    shown = byte;
    return;
  }
  write_glyph(mirror, row, column, byte);
}

void mirror_scroll_up(terminal_mirror &mirror, int top, int bottom) {
  set_region(mirror, top, bottom);
  // IND at the region's bottom row scrolls the region alone.
  move_to(mirror, {bottom, 0});
  // The literal is split because D is a hex digit: in one piece it would be read as part of the \x
  // escape.
  mirror.output += "\x1b"
                   "D";
  auto width = static_cast<size_t>(mirror.columns);
  auto first = mirror.shown.begin() + static_cast<long>(static_cast<size_t>(top) * width);
  auto last = mirror.shown.begin() + static_cast<long>(static_cast<size_t>(bottom + 1) * width);
  // The record scrolls as the terminal does, unknown cells included, so the rows moved need not be
  // sent again.
  std::move(first + static_cast<long>(width), last, first);
  std::fill(last - static_cast<long>(width), last, ' ');
}

void mirror_cursor(terminal_mirror &mirror, screen_position position) { move_to(mirror, position); }

void mirror_cursor_shape(terminal_mirror &mirror, cursor_shape shape) {
  mirror.output += shape == cursor_shape::underline ? "\x1b[3 q" : "\x1b[1 q";
}

void mirror_cursor_visible(terminal_mirror &mirror, bool visible) {
  mirror.output += visible ? "\x1b[?25h" : "\x1b[?25l";
}

void mirror_redraw(terminal_mirror &mirror, const std::vector<uint8_t> &cells,
                   screen_position cursor, cursor_shape shape, bool visible) {
  // Hidden while the cells are painted, so the cursor is not seen running over the screen; it
  // comes back at the end only if it was visible.
  mirror.output += "\x1b[?25l";
  // Makes the record differ from any real region, so set_region sends the full one even if it was
  // set before.
  mirror.region_top = -1;
  set_region(mirror, 0, mirror.rows - 1);
  for (int row = 0; row < mirror.rows; ++row)
    for (int column = 0; column < mirror.columns; ++column)
      write_glyph(mirror, row, column, cells[static_cast<size_t>(row * mirror.columns + column)]);
  mirror_cursor_shape(mirror, shape);
  move_to(mirror, cursor);
  if (visible) mirror_cursor_visible(mirror, true);
}

void mirror_release(terminal_mirror &mirror, screen_position cursor, int cursor_style) {
  mirror.output += "\x1b[r";
  mirror.region_top = -1;
  mirror.region_bottom = -1;
  // Resetting the region moves the terminal's cursor, so the move that follows has to be absolute.
  mirror.cursor = {-1, -1};
  move_to(mirror, cursor);
  mirror.output += "\x1b[";
  append_number(mirror.output, cursor_style);
  mirror.output += " q\x1b[?25h";
}
