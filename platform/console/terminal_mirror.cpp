#include "platform/console/terminal_mirror.h"

#include <algorithm>
#include <string_view>

#include "platform/console/cp437.h"

namespace {

std::string_view glyph_of(const terminal_mirror &mirror, uint8_t byte) {
  if (mirror.charset == nullptr) return cp437_glyph(byte);
  return terminal_glyph(*mirror.charset, byte);
}

// The part of display memory that the terminal shows.
int visible_rows(const terminal_mirror &mirror) {
  return std::min(mirror.rows - mirror.first_row, mirror.terminal_rows);
}
int visible_columns(const terminal_mirror &mirror) {
  return std::min(mirror.columns, mirror.terminal_columns);
}

uint16_t &shown_at(terminal_mirror &mirror, int terminal_row, int column) {
  return mirror.shown[static_cast<size_t>(terminal_row * visible_columns(mirror) + column)];
}

uint8_t cell_at(const terminal_mirror &mirror, int row, int column) {
  return mirror.cells[static_cast<size_t>(row * mirror.columns + column)];
}

// 00h and 20h both show a blank.
uint16_t as_shown(uint16_t cell) { return cell == 0 ? uint16_t{' '} : cell; }

void append_number(std::string &out, int number) { out += std::to_string(number); }

std::string control(int number, char final_byte) {
  std::string text = "\x1b[";
  if (number != 1) append_number(text, number);
  text += final_byte;
  return text;
}

std::string absolute_move(screen_position to) {
  std::string text = "\x1b[";
  if (to.row != 0 || to.column != 0) append_number(text, to.row + 1);
  if (to.column != 0) {
    text += ';';
    append_number(text, to.column + 1);
  }
  text += 'H';
  return text;
}

// The glyphs of known cells from `from` up to `to` on a row: writing them again moves the
// cursor as far as a cursor move would, and is often shorter (a blank is one byte).
bool gap_glyphs(terminal_mirror &mirror, int row, int from, int to, std::string &text) {
  for (int column = from; column < to; ++column) {
    uint16_t cell = shown_at(mirror, row, column);
    if (cell == unknown_cell) return false;
    text += glyph_of(mirror, static_cast<uint8_t>(cell));
    if (text.size() > 5) return false; // no gain over a cursor move any more
  }
  return true;
}

// Along a row, from a known column; the shortest of the ways that land there.
std::string move_along_row(terminal_mirror &mirror, int row, int from, int to) {
  if (from == to) return "";
  if (to == 0) return "\r";
  std::string best = control(to + 1, 'G');
  auto consider = [&](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (to > from) {
    consider(control(to - from, 'C'));
    std::string gap;
    if (gap_glyphs(mirror, row, from, to, gap)) consider(gap);
  } else {
    consider(control(from - to, 'D'));
    if (from - to <= 2) consider(std::string(static_cast<size_t>(from - to), '\b'));
  }
  std::string gap = "\r";
  if (gap_glyphs(mirror, row, 0, to, gap)) consider(gap);
  return best;
}

bool inside_region(const terminal_mirror &mirror, int row) {
  return mirror.region_top >= 0 && row >= mirror.region_top && row <= mirror.region_bottom;
}

// CUU and CUD stop at the scrolling region's margins, so they are used only inside it.
void move_to(terminal_mirror &mirror, screen_position to) {
  const screen_position from = mirror.cursor;
  if (from.row == to.row && from.column == to.column) return;
  std::string best = absolute_move(to);
  if (from.row >= 0) {
    std::string vertical;
    if (from.row != to.row && inside_region(mirror, from.row) && inside_region(mirror, to.row))
      vertical =
          to.row < from.row ? control(from.row - to.row, 'A') : control(to.row - from.row, 'B');
    if (from.row == to.row || !vertical.empty()) {
      std::string relative = vertical + move_along_row(mirror, to.row, from.column, to.column);
      if (relative.size() < best.size()) best = std::move(relative);
    }
  }
  mirror.output += best;
  mirror.cursor = to;
}

void write_glyph(terminal_mirror &mirror, int terminal_row, int column, uint8_t byte) {
  move_to(mirror, {terminal_row, column});
  mirror.output += glyph_of(mirror, byte);
  shown_at(mirror, terminal_row, column) = byte;
  if (column + 1 < mirror.terminal_columns)
    mirror.cursor = {terminal_row, column + 1};
  else
    mirror.cursor = {-1, -1};
}

// Show a cell's content if the terminal does not show it already.
void show_cell(terminal_mirror &mirror, int terminal_row, int column) {
  const uint8_t byte = cell_at(mirror, terminal_row + mirror.first_row, column);
  uint16_t &shown = shown_at(mirror, terminal_row, column);
  if (as_shown(shown) == as_shown(byte)) {
    shown = byte;
    return;
  }
  write_glyph(mirror, terminal_row, column, byte);
}

// DECSTBM homes the cursor.
void set_region(terminal_mirror &mirror, int top, int bottom) {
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

// A terminal row drawn from display memory: its text, then the rest of the row erased.
void redraw_row(terminal_mirror &mirror, int terminal_row) {
  const int width = visible_columns(mirror);
  int last = width - 1;
  while (last >= 0 && as_shown(cell_at(mirror, terminal_row + mirror.first_row, last)) == ' ')
    --last;
  move_to(mirror, {terminal_row, 0});
  for (int column = 0; column <= last; ++column)
    write_glyph(mirror, terminal_row, column,
                cell_at(mirror, terminal_row + mirror.first_row, column));
  if (last + 1 < mirror.terminal_columns) {
    move_to(mirror, {terminal_row, last + 1});
    mirror.output += "\x1b[K";
  }
  for (int column = last + 1; column < width; ++column)
    shown_at(mirror, terminal_row, column) = ' ';
}

void redraw_rows(terminal_mirror &mirror) {
  for (int row = 0; row < visible_rows(mirror); ++row)
    redraw_row(mirror, row);
  if (visible_rows(mirror) < mirror.terminal_rows) {
    move_to(mirror, {visible_rows(mirror), 0});
    mirror.output += "\x1b[J";
  }
}

void reset_shown(terminal_mirror &mirror) {
  mirror.shown.assign(static_cast<size_t>(visible_rows(mirror) * visible_columns(mirror)),
                      unknown_cell);
}

// On a terminal with fewer rows than display memory the cursor stays in view, with a row below
// it when there is room, so that the terminal's last row is never scrolled into.
int first_row_for(const terminal_mirror &mirror, int cursor_row) {
  const int spare = mirror.rows - mirror.terminal_rows;
  if (spare <= 0) return 0;
  const int lowest = std::max(mirror.terminal_rows - 2, 0); // the cursor's lowest terminal row
  int first = mirror.first_row;
  if (cursor_row < first) first = cursor_row;
  if (cursor_row > first + lowest) first = cursor_row - lowest;
  return std::clamp(first, 0, spare);
}

screen_position on_terminal(const terminal_mirror &mirror, screen_position position) {
  return {std::clamp(position.row - mirror.first_row, 0, mirror.terminal_rows - 1),
          std::clamp(position.column, 0, mirror.terminal_columns - 1)};
}

} // namespace

void mirror_start(terminal_mirror &mirror, int rows, int columns) {
  mirror.rows = rows;
  mirror.columns = columns;
  mirror.terminal_rows = rows;
  mirror.terminal_columns = columns;
  mirror.first_row = 0;
  mirror.cells.assign(static_cast<size_t>(rows * columns), ' ');
  reset_shown(mirror);
  mirror.cursor = {-1, -1};
  mirror.wanted = {0, 0};
  mirror.region_top = -1;
  mirror.region_bottom = -1;
  mirror.shape = -1;
  mirror.visible = -1;
}

void mirror_resize(terminal_mirror &mirror, int terminal_rows, int terminal_columns) {
  mirror.terminal_rows = std::max(terminal_rows, 1);
  mirror.terminal_columns = std::max(terminal_columns, 1);
  mirror.first_row = 0;
  mirror.first_row = first_row_for(mirror, mirror.wanted.row);
  reset_shown(mirror);
  mirror.cursor = {-1, -1};
  mirror.region_top = -1;
  mirror.region_bottom = -1;
}

void mirror_cell(terminal_mirror &mirror, int row, int column, uint8_t byte) {
  mirror.cells[static_cast<size_t>(row * mirror.columns + column)] = byte;
  const int terminal_row = row - mirror.first_row;
  if (terminal_row < 0 || terminal_row >= visible_rows(mirror) || column >= visible_columns(mirror))
    return;
  show_cell(mirror, terminal_row, column);
}

void mirror_scroll_up(terminal_mirror &mirror, int top, int bottom) {
  auto width = static_cast<long>(mirror.columns);
  auto first = mirror.cells.begin() + top * width;
  auto last = mirror.cells.begin() + (bottom + 1) * width;
  std::move(first + width, last, first);
  std::fill(last - width, last, ' ');

  const int shown_rows = visible_rows(mirror);
  const int region_top = std::max(top - mirror.first_row, 0);
  const int region_bottom = std::min(bottom - mirror.first_row, shown_rows - 1);
  if (region_top > region_bottom) return; // the rows that moved are not on the terminal
  if (region_top == region_bottom) {
    // A region of one row cannot be set: the row is drawn again.
    redraw_row(mirror, region_top);
    return;
  }
  set_region(mirror, region_top, region_bottom);
  // IND at the region's bottom row scrolls the region alone.
  move_to(mirror, {region_bottom, 0});
  mirror.output += "\x1b"
                   "D";
  auto shown_width = static_cast<long>(visible_columns(mirror));
  auto shown_first = mirror.shown.begin() + region_top * shown_width;
  auto shown_last = mirror.shown.begin() + (region_bottom + 1) * shown_width;
  std::move(shown_first + shown_width, shown_last, shown_first);
  std::fill(shown_last - shown_width, shown_last, ' ');
  // When the region goes on below the terminal, its next row comes into view.
  if (bottom - mirror.first_row > region_bottom)
    for (int column = 0; column < visible_columns(mirror); ++column)
      show_cell(mirror, region_bottom, column);
}

void mirror_cursor(terminal_mirror &mirror, screen_position position) {
  mirror.wanted = position;
  const int first = first_row_for(mirror, position.row);
  if (first == mirror.first_row) return;
  mirror.first_row = first;
  reset_shown(mirror);
  redraw_rows(mirror);
}

void mirror_settle(terminal_mirror &mirror) { move_to(mirror, on_terminal(mirror, mirror.wanted)); }

void mirror_cursor_shape(terminal_mirror &mirror, cursor_shape shape) {
  const int style = shape == cursor_shape::underline ? 3 : 1;
  if (mirror.shape == style) return;
  mirror.output += style == 3 ? "\x1b[3 q" : "\x1b[1 q";
  mirror.shape = style;
}

void mirror_cursor_visible(terminal_mirror &mirror, bool visible) {
  if (mirror.visible == static_cast<int>(visible)) return;
  mirror.output += visible ? "\x1b[?25h" : "\x1b[?25l";
  mirror.visible = visible;
}

void mirror_redraw(terminal_mirror &mirror, cursor_shape shape, bool visible) {
  mirror.output += "\x1b[?25l";
  mirror.visible = 0;
  mirror.region_top = -1;
  mirror.output += "\x1b[r"; // whatever region the terminal has, the whole screen again
  mirror.region_bottom = -1;
  mirror.cursor = {-1, -1};
  reset_shown(mirror);
  redraw_rows(mirror);
  mirror.shape = -1;
  mirror_cursor_shape(mirror, shape);
  mirror_settle(mirror);
  if (visible) mirror_cursor_visible(mirror, true);
}

void mirror_release(terminal_mirror &mirror, int cursor_style) {
  mirror.output += "\x1b[r";
  mirror.region_top = -1;
  mirror.region_bottom = -1;
  mirror.cursor = {-1, -1};
  mirror_settle(mirror);
  mirror.output += "\x1b[";
  append_number(mirror.output, cursor_style);
  mirror.output += " q\x1b[?25h";
  mirror.shape = cursor_style;
  mirror.visible = 1;
}
