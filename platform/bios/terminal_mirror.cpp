#include "platform/bios/terminal_mirror.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/bios/cp437.h"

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
  return std::min(mirror.columns - mirror.first_column, mirror.terminal_columns);
}

uint16_t &shown_at(terminal_mirror &mirror, int terminal_row, int column) {
  return mirror.shown[static_cast<size_t>(terminal_row * visible_columns(mirror) + column)];
}
uint16_t shown_at(const terminal_mirror &mirror, int terminal_row, int column) {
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
bool gap_glyphs(const terminal_mirror &mirror, int row, int from, int to, std::string &text) {
  for (int column = from; column < to; ++column) {
    uint16_t cell = shown_at(mirror, row, column);
    if (cell == unknown_cell) return false;
    text += glyph_of(mirror, static_cast<uint8_t>(cell));
    if (text.size() > 5) return false; // no gain over a cursor move any more
  }
  return true;
}

// Along a row, from a known column; the shortest of the ways that land there.
std::string move_along_row(const terminal_mirror &mirror, int row, int from, int to) {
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

// A move relative to the cursor wherever one serves, even when longer than the absolute one:
// bytes still on their way when the terminal changes size land on the cursor's own rows, where
// the terminal has moved them, while an absolute row may now be another. CUU and CUD stop at
// the scrolling region's margins, so they are used only inside it. A cursor waiting to wrap
// goes to its row's start first: CR is the one move that every terminal takes out of that
// wait the same way.
std::string move_bytes(const terminal_mirror &mirror, screen_position to) {
  const screen_position from = mirror.cursor;
  if (from.row == to.row && from.column == to.column) return "";
  if (from.row < 0) return absolute_move(to);
  std::string vertical;
  if (from.row != to.row) {
    if (!inside_region(mirror, from.row) || !inside_region(mirror, to.row))
      return absolute_move(to);
    vertical =
        to.row < from.row ? control(from.row - to.row, 'A') : control(to.row - from.row, 'B');
  }
  const bool waiting_to_wrap = from.column < 0;
  return (waiting_to_wrap ? "\r" : "") + vertical +
         move_along_row(mirror, to.row, waiting_to_wrap ? 0 : from.column, to.column);
}

void move_to(terminal_mirror &mirror, screen_position to) {
  mirror.output += move_bytes(mirror, to);
  mirror.cursor = to;
}

void write_glyph(terminal_mirror &mirror, int terminal_row, int column, uint8_t byte) {
  move_to(mirror, {terminal_row, column});
  mirror.output += glyph_of(mirror, byte);
  shown_at(mirror, terminal_row, column) = byte;
  // At the last column the terminal waits to wrap, still on this row.
  mirror.cursor = {terminal_row, column + 1 < mirror.terminal_columns ? column + 1 : -1};
}

// Show a cell's content if the terminal does not show it already.
void show_cell(terminal_mirror &mirror, int terminal_row, int column) {
  const uint8_t byte =
      cell_at(mirror, terminal_row + mirror.first_row, column + mirror.first_column);
  uint16_t &shown = shown_at(mirror, terminal_row, column);
  if (as_shown(shown) == as_shown(byte)) {
    shown = byte;
    return;
  }
  write_glyph(mirror, terminal_row, column, byte);
}

// DECSTBM homes the cursor, to a row counted from the top: the cursor is saved and restored
// around it (DECSC, DECRC), so that the moves after it stay relative to the cursor's own row.
void set_region(terminal_mirror &mirror, int top, int bottom) {
  if (mirror.region_top == top && mirror.region_bottom == bottom) return;
  mirror.output += "\x1b"
                   "7\x1b[";
  append_number(mirror.output, top + 1);
  mirror.output += ';';
  append_number(mirror.output, bottom + 1);
  mirror.output += "r\x1b"
                   "8";
  mirror.region_top = top;
  mirror.region_bottom = bottom;
}

// The whole terminal as the scrolling region: a scroll there moves its top row into the
// terminal's history, as the output of a program that writes lines does. Also whatever region
// the terminal has after a resize.
void set_full_region(terminal_mirror &mirror) {
  if (mirror.region_top == 0 && mirror.region_bottom == mirror.terminal_rows - 1) return;
  mirror.output += "\x1b"
                   "7\x1b[r\x1b"
                   "8";
  mirror.region_top = 0;
  mirror.region_bottom = mirror.terminal_rows - 1;
}

// The terminal's rows go up by one, the top one into its history; the bottom one is blank.
void scroll_terminal(terminal_mirror &mirror) {
  set_full_region(mirror);
  const int bottom = mirror.terminal_rows - 1;
  move_to(mirror, {bottom, mirror.cursor.row == bottom ? std::max(mirror.cursor.column, 0) : 0});
  mirror.output += "\x1b"
                   "D";
  auto shown_width = static_cast<long>(visible_columns(mirror));
  auto shown_last = mirror.shown.begin() + visible_rows(mirror) * shown_width;
  std::move(mirror.shown.begin() + shown_width, shown_last, mirror.shown.begin());
  std::fill(shown_last - shown_width, shown_last, ' ');
}

// A terminal row drawn from display memory: its text, then the rest of the row erased.
void redraw_row(terminal_mirror &mirror, int terminal_row) {
  const int width = visible_columns(mirror);
  const int row = terminal_row + mirror.first_row;
  auto cell = [&](int column) { return cell_at(mirror, row, column + mirror.first_column); };
  int last = width - 1;
  while (last >= 0 && as_shown(cell(last)) == ' ')
    --last;
  move_to(mirror, {terminal_row, 0});
  for (int column = 0; column <= last; ++column)
    write_glyph(mirror, terminal_row, column, cell(column));
  if (last + 1 < mirror.terminal_columns) {
    move_to(mirror, {terminal_row, last + 1});
    mirror.output += "\x1b[K";
  }
  for (int column = last + 1; column < width; ++column)
    shown_at(mirror, terminal_row, column) = ' ';
}

bool is_foreign(const terminal_mirror &mirror, int row) {
  return mirror.foreign_rows[static_cast<size_t>(row)] != 0;
}

void redraw_rows(terminal_mirror &mirror, bool keep_foreign) {
  for (int row = 0; row < visible_rows(mirror); ++row)
    if (!keep_foreign || !is_foreign(mirror, row + mirror.first_row)) redraw_row(mirror, row);
  if (visible_rows(mirror) < mirror.terminal_rows) {
    move_to(mirror, {visible_rows(mirror), 0});
    mirror.output += "\x1b[J";
  }
}

void reset_shown(terminal_mirror &mirror) {
  mirror.shown.assign(static_cast<size_t>(visible_rows(mirror) * visible_columns(mirror)),
                      unknown_cell);
}

// The view moves by whole terminal contents; what the terminal shows is known, so only the
// cells that differ are written.
void refresh_view(terminal_mirror &mirror) {
  for (int row = 0; row < visible_rows(mirror); ++row) {
    if (mirror.foreign_rows[static_cast<size_t>(row + mirror.first_row)] != 0) continue;
    for (int column = 0; column < visible_columns(mirror); ++column)
      show_cell(mirror, row, column);
  }
}

// On a terminal with fewer rows than display memory the cursor stays in view, with a row below
// it when there is room, so that the terminal's last row is never scrolled into. A terminal of
// one or two rows has no room for that: the row above the cursor, the line just shown, counts
// for more than the empty one below it.
int first_row_for(const terminal_mirror &mirror, int cursor_row) {
  const int spare = std::max(mirror.rows - mirror.terminal_rows, mirror.anchored_first_row);
  if (spare <= 0) return 0;
  // The cursor's lowest terminal row.
  const int lowest =
      mirror.terminal_rows >= 3 ? mirror.terminal_rows - 2 : mirror.terminal_rows - 1;
  int first = mirror.first_row;
  if (cursor_row < first) first = cursor_row;
  if (cursor_row > first + lowest) first = cursor_row - lowest;
  return std::clamp(first, 0, spare);
}

// On a narrower terminal the part of the rows around the cursor: when the cursor leaves it, the
// view moves so that the cursor stands in its middle, with the text before it in view.
int first_column_for(const terminal_mirror &mirror, int cursor_column) {
  const int spare = mirror.columns - mirror.terminal_columns;
  if (spare <= 0) return 0;
  int first = mirror.first_column;
  if (cursor_column < first || cursor_column >= first + mirror.terminal_columns)
    first = cursor_column - mirror.terminal_columns / 2;
  return std::clamp(first, 0, spare);
}

// The column after a row's last glyph.
int text_end(const terminal_mirror &mirror, int row) {
  int end = mirror.columns;
  while (end > 0 && as_shown(cell_at(mirror, row, end - 1)) == ' ')
    --end;
  return end;
}

bool row_is_blank(const terminal_mirror &mirror, int row) { return text_end(mirror, row) == 0; }

struct view {
  int first_row;
  int first_column;
  bool row_above;
  bool operator==(const view &) const = default;
};

// Where display memory's cursor stands in the view: the row above on a one-row terminal whose
// cursor is on an empty row, so that a line just ended (the key prompt) stays in sight. Also
// with the cursor still after the text's column, as when the screen scrolls before the cursor
// goes back to the start of the row: the view does not go down to the empty row and back, and
// the line goes into the terminal's history once, when the next one is written. Never a line
// that has gone up into the history already (before a child program, say).
// The first row of the line that holds `row`: the rows that text wrapped into are its later
// parts. A full row above is no sign of it, as a line may end at the last column.
int line_start_row(const terminal_mirror &mirror, int row) {
  while (row > 0 && mirror.continued_rows[static_cast<size_t>(row)] != 0)
    --row;
  return row;
}

// A line whose first row has scrolled out of display memory: its start is not known.
bool starts_above_memory(const terminal_mirror &mirror, int start) {
  return start == 0 && mirror.continued_rows[0] != 0;
}

// Two rows show the line just ended without the cursor's empty row when it wrapped, so that
// its first two rows are in sight: the line reads from its start, as on one row.
bool shows_row_above(const terminal_mirror &mirror, screen_position cursor) {
  if (cursor.row == 0 || !row_is_blank(mirror, cursor.row) || mirror.first_row >= cursor.row ||
      mirror.continued_rows[static_cast<size_t>(cursor.row)] != 0)
    return false;
  if (mirror.terminal_rows == 1) return true;
  const int start = line_start_row(mirror, cursor.row - 1);
  return mirror.terminal_rows == 2 && start <= cursor.row - 2 &&
         !starts_above_memory(mirror, start);
}

// The line just ended, from its first row when it wrapped: the key prompt on a narrow terminal
// reads from its start. The cursor stands after the text of the terminal's last row.
screen_position view_cursor(const terminal_mirror &mirror, screen_position cursor, bool above) {
  if (!above) return cursor;
  const int row =
      std::min(line_start_row(mirror, cursor.row - 1) + mirror.terminal_rows - 1, cursor.row - 1);
  return {row, std::min(text_end(mirror, row), mirror.columns - 1)};
}

// The first row of the view that shows the line just ended above an empty cursor row: its first
// row when the line and the cursor's row fit, though the cursor then stands on the last row.
int first_row_with_line_above(const terminal_mirror &mirror, screen_position cursor, int first) {
  if (cursor.row == 0 || cursor.column != 0 || !row_is_blank(mirror, cursor.row) ||
      mirror.continued_rows[static_cast<size_t>(cursor.row)] != 0)
    return first;
  const int start = line_start_row(mirror, cursor.row - 1);
  if (cursor.row - start + 1 > mirror.terminal_rows || starts_above_memory(mirror, start))
    return first;
  return std::min(first, start);
}

// The line just ended is shown from its start (the key prompt, wider than the terminal), and so
// is the cursor's line while a key is awaited after a prompt on it.
view view_for(const terminal_mirror &mirror, screen_position cursor) {
  const bool above = shows_row_above(mirror, cursor);
  if (!above && mirror.line_from_start)
    return {first_row_for(mirror, line_start_row(mirror, cursor.row)), 0, false};
  if (above) {
    const int start = line_start_row(mirror, cursor.row - 1);
    const int spare = std::max(mirror.rows - mirror.terminal_rows, mirror.anchored_first_row);
    return {std::clamp(start, 0, std::max(spare, 0)), 0, true};
  }
  return {first_row_with_line_above(mirror, cursor, first_row_for(mirror, cursor.row)),
          first_column_for(mirror, cursor.column), false};
}

void set_view(terminal_mirror &mirror, const view &to) {
  mirror.first_row = to.first_row;
  mirror.first_column = to.first_column;
  mirror.showing_row_above = to.row_above;
}

} // namespace

void mirror_start(terminal_mirror &mirror, int rows, int columns) {
  mirror.rows = rows;
  mirror.columns = columns;
  mirror.terminal_rows = rows;
  mirror.terminal_columns = columns;
  set_view(mirror, {0, 0, false});
  mirror.anchored_first_row = -1;
  mirror.history_end = 0;
  mirror.cells.assign(static_cast<size_t>(rows * columns), ' ');
  mirror.foreign_rows.assign(static_cast<size_t>(rows), 0);
  mirror.continued_rows.assign(static_cast<size_t>(rows), 0);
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
  mirror.anchored_first_row = -1;
  set_view(mirror, {0, 0, false});
  set_view(mirror, view_for(mirror, mirror.wanted));
  reset_shown(mirror);
  mirror.cursor = {-1, -1};
  mirror.region_top = -1;
  mirror.region_bottom = -1;
}

void mirror_find_cursor_row(terminal_mirror &mirror, std::optional<screen_position> answer,
                            int cursor_row, int column_before) {
  const int width = mirror.terminal_columns;
  const screen_position reported = answer ? *answer : mirror_terminal_cursor(mirror);
  const int row = std::clamp(reported.row, 0, mirror.terminal_rows - 1);
  // The cursor is where it said, so the redraw's moves can be relative to it; on the last column
  // it may be waiting to wrap. Without an answer nothing is known of it.
  mirror.cursor = {-1, -1};
  if (answer)
    mirror.cursor = {row, reported.column < width - 1 ? std::max(reported.column, 0) : -1};
  // A terminal that rewraps puts the cursor on the piece of its row that holds its column; one
  // that does not keeps it on the last column. Only a column that rewrapping alone explains
  // counts: else the row is taken to start where the cursor is, and no row above is written.
  int start = row;
  if (column_before >= width && reported.column == column_before % width &&
      reported.column != width - 1)
    start = std::max(row - column_before / width, 0);
  if (start > cursor_row) {
    // More rows above the cursor than display memory has: the top ones go into the history.
    for (int scrolled = 0; scrolled < start - cursor_row; ++scrolled)
      scroll_terminal(mirror);
    start = cursor_row;
  }
  // The view's way of showing the cursor's line stays the one `mirror_resize` chose for the
  // new size; only where its rows stand on the terminal is taken from the answer.
  mirror.first_row = cursor_row - start;
  mirror.anchored_first_row = mirror.first_row;
  mirror.history_end = mirror.first_row;
  mirror.first_column = first_column_for(mirror, mirror.wanted.column);
  mirror_mark_foreign(mirror, mirror.first_row, cursor_row - 1);
  reset_shown(mirror);
}

void mirror_mark_foreign(terminal_mirror &mirror, int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, mirror.rows - 1);
  for (int row = first; row <= last; ++row)
    mirror.foreign_rows[static_cast<size_t>(row)] = 1;
}

void mirror_row_continued(terminal_mirror &mirror, int row, bool continued) {
  if (row < 0 || row >= mirror.rows) return;
  mirror.continued_rows[static_cast<size_t>(row)] = continued ? 1 : 0;
}

void mirror_cell(terminal_mirror &mirror, int row, int column, uint8_t byte) {
  mirror.cells[static_cast<size_t>(row * mirror.columns + column)] = byte;
  mirror.foreign_rows[static_cast<size_t>(row)] = 0;
  const int terminal_row = row - mirror.first_row;
  const int terminal_column = column - mirror.first_column;
  if (terminal_row < 0 || terminal_row >= visible_rows(mirror) || terminal_column < 0 ||
      terminal_column >= visible_columns(mirror))
    return;
  show_cell(mirror, terminal_row, terminal_column);
}

void scroll_grid_rows(std::vector<uint8_t> &grid, int width, int top, int bottom, uint8_t blank) {
  const auto wide = static_cast<long>(width);
  const auto first = grid.begin() + top * wide;
  const auto last = grid.begin() + (bottom + 1) * wide;
  std::move(first + wide, last, first);
  std::fill(last - wide, last, blank);
}

void mirror_scroll_up(terminal_mirror &mirror, int top, int bottom) {
  scroll_grid_rows(mirror.cells, mirror.columns, top, bottom, ' ');
  scroll_grid_rows(mirror.foreign_rows, 1, top, bottom, 0);
  scroll_grid_rows(mirror.continued_rows, 1, top, bottom, 0);
  // The terminal shows the view's top row; whether it went into the history already.
  const bool top_in_history = mirror.history_end > mirror.first_row;
  if (mirror.history_end > top) --mirror.history_end;

  // The view's top row moved up inside the region: the view goes up with it, so that what the
  // terminal shows stays where it is and leaves the terminal only by the terminal's own scroll,
  // into its history, once the cursor needs the room.
  if (top < mirror.first_row && mirror.first_row <= bottom) {
    --mirror.first_row;
    if (mirror.anchored_first_row > 0) --mirror.anchored_first_row;
    mirror.refresh_needed = true;
    return;
  }
  const int shown_rows = visible_rows(mirror);
  const int region_top = std::max(top - mirror.first_row, 0);
  const int region_bottom = std::min(bottom - mirror.first_row, shown_rows - 1);
  if (region_top > region_bottom) return; // the rows that moved are not on the terminal
  if (region_top == 0 && top_in_history) {
    // The terminal's top row went into its history before (the view went up to show it
    // again): a scroll would put it there twice, so the rows are drawn again in place.
    refresh_view(mirror);
    return;
  }
  if (region_top == region_bottom && mirror.terminal_rows == 1) {
    // The terminal's one row: no region is needed, and the row goes into its history.
    scroll_terminal(mirror);
    for (int column = 0; column < visible_columns(mirror); ++column)
      show_cell(mirror, 0, column);
    return;
  }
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

// A view that moves down scrolls the terminal, so that the rows it leaves go into the
// terminal's history in order, each once; a row passed over on the way is drawn at the bottom
// first. Any other move writes the cells that differ.
void mirror_cursor(terminal_mirror &mirror, screen_position position) {
  mirror.wanted = position;
  const view to = view_for(mirror, position);
  if (to == view{mirror.first_row, mirror.first_column, mirror.showing_row_above} &&
      !mirror.refresh_needed)
    return;
  mirror.refresh_needed = false;
  while (mirror.first_row < to.first_row && visible_rows(mirror) == mirror.terminal_rows) {
    if (mirror.first_row < mirror.history_end) {
      // Rows that went into the history before: passed over in place, not scrolled again.
      mirror.first_row = std::min(mirror.history_end, to.first_row);
      refresh_view(mirror);
      continue;
    }
    scroll_terminal(mirror);
    ++mirror.first_row;
    mirror.history_end = std::max(mirror.history_end, mirror.first_row);
    if (mirror.first_row == to.first_row) break;
    for (int column = 0; column < visible_columns(mirror); ++column)
      show_cell(mirror, mirror.terminal_rows - 1, column);
  }
  set_view(mirror, to);
  refresh_view(mirror);
}

void mirror_show_line_from_start(terminal_mirror &mirror, bool from_start) {
  mirror.line_from_start = from_start;
}

screen_position mirror_terminal_cursor(const terminal_mirror &mirror) {
  const screen_position at = view_cursor(mirror, mirror.wanted, mirror.showing_row_above);
  return {std::clamp(at.row - mirror.first_row, 0, std::max(mirror.terminal_rows - 1, 0)),
          std::clamp(at.column - mirror.first_column, 0, std::max(mirror.terminal_columns - 1, 0))};
}

screen_position mirror_view_cursor(const terminal_mirror &mirror) {
  const screen_position at = mirror_terminal_cursor(mirror);
  return {at.row + mirror.first_row, at.column + mirror.first_column};
}

void mirror_settle(terminal_mirror &mirror) { move_to(mirror, mirror_terminal_cursor(mirror)); }

std::string mirror_settle_move(const terminal_mirror &mirror) {
  return move_bytes(mirror, mirror_terminal_cursor(mirror));
}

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

void mirror_redraw(terminal_mirror &mirror, cursor_shape shape, bool visible, bool keep_foreign) {
  // After a resize the cursor is where the terminal said; after a suspend the shell moved it.
  if (!keep_foreign) mirror.cursor = {-1, -1};
  mirror.output += "\x1b[?25l";
  mirror.visible = 0;
  mirror.region_top = -1;
  set_full_region(mirror);
  reset_shown(mirror);
  redraw_rows(mirror, keep_foreign);
  mirror.shape = -1;
  mirror_cursor_shape(mirror, shape);
  mirror_settle(mirror);
  if (visible) mirror_cursor_visible(mirror, true);
}

void mirror_release(terminal_mirror &mirror, int cursor_style) {
  mirror.region_top = -1;
  set_full_region(mirror);
  if (mirror.showing_row_above) {
    // The line shown goes up into the terminal's history, its last row drawn again when the
    // view showed its first; the next program starts below it.
    const int last_row = mirror.terminal_rows - 1;
    if (mirror.first_row != mirror.wanted.row - 1 - last_row) {
      mirror.first_row = mirror.wanted.row - 1 - last_row;
      refresh_view(mirror);
    }
    mirror.showing_row_above = false;
    mirror.wanted = {mirror.wanted.row - 1, text_end(mirror, mirror.wanted.row - 1)};
    mirror_settle(mirror);
    mirror.wanted = {mirror.wanted.row + 1, 0};
    mirror.output += "\r\n";
    auto shown_width = static_cast<long>(visible_columns(mirror));
    std::move(mirror.shown.begin() + shown_width, mirror.shown.end(), mirror.shown.begin());
    std::fill(mirror.shown.end() - shown_width, mirror.shown.end(), uint16_t{' '});
    mirror.cursor = {last_row, 0};
    set_view(mirror,
             {mirror.wanted.row - last_row, first_column_for(mirror, mirror.wanted.column), false});
  } else if (mirror.first_row < mirror.history_end && mirror.history_end <= mirror.wanted.row) {
    // The top rows show again lines already in the terminal's history (a line read from its
    // start): the rows from the first one not there yet are drawn from the top, so that what
    // comes next does not scroll the copies in too.
    mirror.first_row = mirror.history_end;
    redraw_rows(mirror, true);
  }
  mirror_settle(mirror);
  mirror.output += "\x1b[";
  append_number(mirror.output, cursor_style);
  mirror.output += " q\x1b[?25h";
  mirror.shape = cursor_style;
  mirror.visible = 1;
}
