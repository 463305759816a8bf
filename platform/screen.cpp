// Display memory: rows x columns of code page 437 bytes and the cursor, mirrored at once to the
// terminal when there is one.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/bios.h"
#include "platform/console_internal.h"
#include "platform/screen_mirroring.h"
#include "platform/terminal_mirror.h"

namespace {

// The cells lie row by row, rows * columns of them, and hold the true content whether or not a
// terminal follows. A terminal of -1 means none: changes then stay in memory alone.
struct display_memory {
  int rows = 25;
  int columns = 80;
  std::vector<uint8_t> cells = std::vector<uint8_t>(25 * 80, ' ');
  screen_position cursor{0, 0};
  cursor_shape shape = cursor_shape::underline;
  bool cursor_visible = true;
  int terminal = -1;
  terminal_mirror mirror;
};

display_memory display;
// Of a type that a signal handler may set; the redraw itself waits for the next call that looks at
// the flag.
volatile sig_atomic_t redraw_requested = 0;

bool mirroring() { return display.terminal >= 0; }

// Sends what the mirror has gathered and empties it, so that no bytes go out twice.
void flush_mirror() {
  if (!mirroring()) return;
  std::string &out = display.mirror.output;
  terminal_write(display.terminal, out.data(), out.size());
  out.clear();
}

// Every change leaves the terminal's cursor where display memory has it.
void finish_change() {
  if (!mirroring()) return;
  mirror_cursor(display.mirror, display.cursor);
  flush_mirror();
}

bool inside(int row, int column) {
  return row >= 0 && row < display.rows && column >= 0 && column < display.columns;
}

// Holds only for a position that passed inside(): with 80 columns, row 2 column 5 gives 165, but
// column 85 of row 1 would give 165 too.
size_t index_of(int row, int column) { return static_cast<size_t>(row * display.columns + column); }

void store_cell(int row, int column, uint8_t byte) {
  display.cells[index_of(row, column)] = byte;
  if (mirroring()) mirror_cell(display.mirror, row, column, byte);
}

// Needs 0 <= top <= bottom < rows. The rows move towards the front, so the overlapping std::move
// is well defined; with top equal to bottom nothing moves and the row is only blanked.
void scroll_rows(int top, int bottom) {
  auto width = static_cast<long>(display.columns);
  auto first = display.cells.begin() + top * width;
  auto last = display.cells.begin() + (bottom + 1) * width;
  std::move(first + width, last, first);
  std::fill(last - width, last, ' ');
  if (mirroring()) mirror_scroll_up(display.mirror, top, bottom);
}

// Teletype: the next row, scrolling the whole screen from the bottom one.
void next_row() {
  if (display.cursor.row + 1 < display.rows)
    ++display.cursor.row;
  else
    scroll_rows(0, display.rows - 1);
}

} // namespace

void terminal_write(int descriptor, const char *bytes, size_t length) {
  // A write may take only part of the bytes, so the loop goes on from where it stopped. EINTR
  // tries again; another error drops the rest without a report.
  while (length > 0) {
    ssize_t written = write(descriptor, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return; // a terminal that has gone takes nothing more
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

void screen_reset(int rows, int columns) {
  // At least one row and one column, so that the clamps to rows - 1 and columns - 1 elsewhere have
  // a valid range.
  display.rows = std::max(rows, 1);
  display.columns = std::max(columns, 1);
  display.cells.assign(static_cast<size_t>(display.rows * display.columns), ' ');
  display.cursor = {0, 0};
  if (mirroring()) {
    // The terminal is not cleared here. Its cells count as unknown, so even a blank stored later
    // is sent.
    mirror_start(display.mirror, display.rows, display.columns);
    finish_change();
  }
}

int screen_rows() { return display.rows; }
int screen_columns() { return display.columns; }

uint8_t screen_cell(int row, int column) {
  return inside(row, column) ? display.cells[index_of(row, column)] : uint8_t{' '};
}

void screen_put_cell(int row, int column, uint8_t byte) {
  if (!inside(row, column)) return;
  // A pending redraw goes first: it paints memory as it stood before this change, and the change
  // then follows as a small difference. The other changing calls keep the same order.
  screen_redraw_if_requested();
  store_cell(row, column, byte);
  finish_change();
}

// Text goes out a character at a time: one change, so the terminal sees the glyph and no
// cursor moves when the cursor lands where the glyph left it.
void screen_put_cell_and_cursor(int row, int column, uint8_t byte, screen_position cursor) {
  screen_redraw_if_requested();
  // A cell outside the screen is skipped, but the cursor still moves, clamped to the nearest
  // position inside.
  if (inside(row, column)) store_cell(row, column, byte);
  display.cursor = {std::clamp(cursor.row, 0, display.rows - 1),
                    std::clamp(cursor.column, 0, display.columns - 1)};
  finish_change();
}

void screen_scroll_up(int top, int bottom) {
  // Rows beyond the screen are cut off: on 25 rows, -3 to 40 becomes 0 to 24. A range left empty
  // changes nothing.
  top = std::max(top, 0);
  bottom = std::min(bottom, display.rows - 1);
  if (top > bottom) return;
  screen_redraw_if_requested();
  scroll_rows(top, bottom);
  finish_change();
}

screen_position screen_cursor() { return display.cursor; }

void screen_set_cursor(screen_position position) {
  screen_redraw_if_requested();
  display.cursor = {std::clamp(position.row, 0, display.rows - 1),
                    std::clamp(position.column, 0, display.columns - 1)};
  finish_change();
}

void screen_set_cursor_shape(cursor_shape shape) {
  screen_redraw_if_requested();
  display.shape = shape;
  if (mirroring()) mirror_cursor_shape(display.mirror, shape);
  finish_change();
}

void screen_show_cursor(bool visible) {
  screen_redraw_if_requested();
  display.cursor_visible = visible;
  if (mirroring()) mirror_cursor_visible(display.mirror, visible);
  finish_change();
}

void screen_teletype(uint8_t byte) {
  screen_redraw_if_requested();
  // A reference, so next_row and the cases below move the same cursor.
  screen_position &at = display.cursor;
  switch (byte) {
  case 0x0D:
    at.column = 0;
    break;
  // Line feed keeps the column; only carriage return goes back to column 0.
  case 0x0A:
    next_row();
    break;
  case 0x08:
    // Backspace stops at column 0 and erases nothing.
    if (at.column > 0) --at.column;
    break;
  case 0x07:
    if (mirroring()) display.mirror.output += '\a';
    break;
  default:
    store_cell(at.row, at.column, byte);
    // The wrap comes at once, not with the next character: on 25 x 80, a byte at row 24 column 79
    // is stored, the screen scrolls, and the cursor ends at row 24 column 0.
    if (++at.column == display.columns) {
      at.column = 0;
      next_row();
    }
  }
  finish_change();
}

void screen_mirror_to(int descriptor, std::optional<screen_position> cursor) {
  display.terminal = descriptor;
  screen_position at = cursor.value_or(screen_position{display.rows - 1, 0});
  display.cursor = {std::clamp(at.row, 0, display.rows - 1),
                    std::clamp(at.column, 0, display.columns - 1)};
  if (!mirroring()) return;
  mirror_start(display.mirror, display.rows, display.columns);
  // mirror_start leaves the output alone, so bytes gathered earlier are dropped here instead of
  // reaching the new terminal.
  display.mirror.output.clear();
  // A given cursor is taken as where the terminal's cursor already stands, so the last step need
  // not move it. Without one it stays unknown and an absolute move goes out, to row 25 column 1 on
  // 25 rows.
  if (cursor) display.mirror.cursor = display.cursor;
  // After a child program the cursor is shown as underline: put back what display memory has.
  if (display.shape != cursor_shape::underline) mirror_cursor_shape(display.mirror, display.shape);
  if (!display.cursor_visible) mirror_cursor_visible(display.mirror, false);
  finish_change();
}

void screen_release_terminal(int cursor_style) {
  if (!mirroring()) return;
  mirror_release(display.mirror, display.cursor, cursor_style);
  flush_mirror();
}

void screen_request_redraw() { redraw_requested = 1; }

void screen_redraw_if_requested() {
  if (!redraw_requested) return;
  // Cleared before the redraw, so that a request arriving during it is kept for the next call.
  redraw_requested = 0;
  if (!mirroring()) return;
  mirror_redraw(display.mirror, display.cells, display.cursor, display.shape,
                display.cursor_visible);
  flush_mirror();
}
