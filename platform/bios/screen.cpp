// Display memory: rows x columns of code page 437 bytes and the cursor, written at once and
// mirrored to the terminal when there is one. The mirror's bytes go out in batches (see
// output_batch.h), so a terminal is written a few times a frame rather than once per cell.

#include "platform/bios/screen.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/bios/host_write_timing.h"
#include "platform/bios/output_batch.h"
#include "platform/bios/plain_lines.h"
#include "platform/bios/screen_requests.h"
#include "platform/bios/terminal_charset.h"
#include "platform/bios/terminal_mirror.h"
#include "platform/bios/terminal_size.h"

namespace {

struct display_memory {
  int rows = 25;
  int columns = 80;
  std::vector<uint8_t> cells = std::vector<uint8_t>(25 * 80, ' ');
  std::vector<uint8_t> continued_rows = std::vector<uint8_t>(25, 0); // text wrapped into the row
  screen_position cursor{0, 0};
  cursor_shape shape = cursor_shape::underline;
  bool cursor_visible = true;
  int terminal = -1;
  terminal_mirror mirror;
  bool plain = false; // the terminal takes no controls: plain lines in place of the mirror
  plain_lines lines;
  // How the terminal's cursor is asked after a resize; null: it is not.
  std::optional<screen_position> (*ask_terminal_cursor)() = nullptr;
};

display_memory display;

bool mirroring() { return display.terminal >= 0; }

void follow_window_size() {
  std::optional<screen_position> size = terminal_window_size(display.terminal);
  if (size && (size->row != display.mirror.terminal_rows ||
               size->column != display.mirror.terminal_columns))
    mirror_resize(display.mirror, size->row, size->column);
}

// A terminal that rewraps (tmux, GNU screen, most that are not xterm) moves every row on a
// resize, and the rows above the cursor may now hold anything: the cursor, which such a
// terminal keeps with its text, is asked, and only its row and those below are drawn again.
// Resizes are followed until the size holds still over an answer, a few times at most in one
// change (the rest at the next one).
void follow_resize() {
  // What waits moves only along the cursor's rows (end_change sends the rest at once), so it
  // lands on this program's own text after the terminal's change too: sent, no line is lost.
  batch_send();
  batch_begin_change();
  terminal_mirror &mirror = display.mirror;
  // Where the terminal's cursor stood: on one row, after the line just ended while display
  // memory's is on the empty row below, a row not yet in the history that must not be blanked.
  // It stays there through every try, as nothing is drawn until the size holds still.
  const screen_position before = mirror_view_cursor(mirror);
  const int column_before = before.column - mirror.first_column;
  for (int tries = 0; tries < 8 && resize_noted(); ++tries) {
    forget_resize();
    follow_window_size();
    if (display.ask_terminal_cursor == nullptr) break;
    std::optional<screen_position> reported = display.ask_terminal_cursor();
    // No answer: the cursor's row is taken to be where it was, and still nothing above it is
    // written. An answer that a later resize made stale still leaves the rows above alone.
    mirror_find_cursor_row(mirror, reported, before.row, column_before);
  }
  // A storm still going on is followed at the next change; until then nothing moved is drawn.
}

// After a resize the rows of another program's text stay as the terminal has them; after a
// suspend the shell had the terminal, and everything is drawn again.
void redraw(bool keep_foreign) {
  batch_discard();
  mirror_redraw(display.mirror, display.shape, display.cursor_visible, keep_foreign);
}

// Bytes that place the cursor only along its row or by a scroll at it (glyphs, CR, BS, BEL,
// IND, CUF, CUB, CHA, EL, the cursor's shape and visibility): wherever a resize has moved the
// rows, they still land on the cursor's own row.
bool moves_along_rows_only(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] != '\x1b') continue;
    if (at + 1 >= bytes.size()) return false;
    if (bytes[at + 1] == 'D') {
      ++at;
      continue;
    }
    if (bytes[at + 1] != '[') return false;
    size_t end = at + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E))
      ++end;
    if (end >= bytes.size()) return false;
    if (std::string_view("CDGKqlh").find(bytes[end]) == std::string_view::npos) return false;
    at = end;
  }
  return true;
}

// Every public call is one change: the mirror's bytes are handed to the batch at its end, with
// the cursor where display memory has it.
void begin_change() {
  if (!mirroring()) return;
  batch_begin_change();
  note_host_write_ended();
  if (display.plain) {
    forget_resize();
    forget_redraw();
    return;
  }
  terminal_mirror &mirror = display.mirror;
  if (batch_sent_by_timer()) mirror.cursor = mirror_terminal_cursor(mirror);
  const bool resized = resize_noted();
  if (resized) follow_resize();
  if (redraw_noted()) {
    forget_redraw();
    redraw(false);
  } else if (resized) {
    redraw(true);
    // The view as the new size shows it (the line just ended, a key prompt from its start) at
    // once: a flush ends no change that would put it right.
    mirror_cursor(mirror, display.cursor);
  }
}

void end_change() {
  if (!mirroring()) return;
  if (display.plain) {
    plain_follow(display.lines, display.cells, display.columns, display.cursor, false);
    batch_end_change(display.lines.output, {}); // no cursor move of the timer's
    display.lines.output.clear();
    return;
  }
  terminal_mirror &mirror = display.mirror;
  mirror_cursor(mirror, display.cursor);
  // A change that places the cursor on another row goes out at once: a resize that comes while
  // it waits would have it land on rows that have moved.
  const bool placed = !moves_along_rows_only(mirror.output);
  batch_end_change(mirror.output, mirror_settle_move(mirror));
  mirror.output.clear();
  if (placed) batch_send();
}

bool inside(int row, int column) {
  return row >= 0 && row < display.rows && column >= 0 && column < display.columns;
}

size_t index_of(int row, int column) { return static_cast<size_t>(row * display.columns + column); }

void store_cell(int row, int column, uint8_t byte) {
  display.cells[index_of(row, column)] = byte;
  if (mirroring() && !display.plain) mirror_cell(display.mirror, row, column, byte);
}

void scroll_rows(int top, int bottom) {
  scroll_grid_rows(display.cells, display.columns, top, bottom, ' ');
  scroll_grid_rows(display.continued_rows, 1, top, bottom, 0);
  if (mirroring() && display.plain) plain_scroll_up(display.lines, top, bottom);
  if (mirroring() && !display.plain) mirror_scroll_up(display.mirror, top, bottom);
}

// Teletype: the next row, scrolling the whole screen from the bottom one.
void next_row() {
  if (display.cursor.row + 1 < display.rows)
    ++display.cursor.row;
  else
    scroll_rows(0, display.rows - 1);
}

// Where the mirror stood when the terminal was handed to a child (or before any mirror).
struct mirror_before {
  int first_row;
  int first_column;
  screen_position cursor;
};

// Display memory's cursor goes where the terminal says its own is (terminal rows from the
// mirror's first row), or to the start of the last row when it does not say.
void place_cursor_as_told(std::optional<screen_position> cursor, int first_row_before) {
  const screen_position at = cursor
                                 ? screen_position{cursor->row + first_row_before, cursor->column}
                                 : screen_position{display.rows - 1, 0};
  display.cursor = {std::clamp(at.row, 0, display.rows - 1),
                    std::clamp(at.column, 0, display.columns - 1)};
}

// The mirror started over display memory. The rows above the cursor at the start hold what the
// terminal showed before; after a child, the rows from where it started to where it left the
// cursor hold what it wrote.
void start_mirror(bool after_child, screen_position handed_back_at) {
  terminal_mirror &mirror = display.mirror;
  std::vector<uint8_t> foreign = std::move(mirror.foreign_rows);
  mirror_start(mirror, display.rows, display.columns);
  mirror.cells = display.cells;
  mirror.continued_rows = display.continued_rows;
  const screen_position now = display.cursor;
  const int written_last = now.column > 0 ? now.row : now.row - 1;
  if (after_child && foreign.size() == mirror.foreign_rows.size()) {
    mirror.foreign_rows = std::move(foreign);
    if (now.row != handed_back_at.row || now.column != handed_back_at.column)
      mirror_mark_foreign(mirror, std::min(handed_back_at.row, now.row),
                          std::max(written_last, handed_back_at.row));
  } else if (!after_child) {
    mirror_mark_foreign(mirror, 0, written_last);
  }
  mirror.charset = &current_terminal_charset();
}

// The terminal's size taken. One that changed while the child had the terminal may have moved
// every row, so nothing is drawn until its cursor has been asked (at the next change); else the
// terminal still shows display memory where it did before the child.
void follow_size_since(bool after_child, const mirror_before &before) {
  terminal_mirror &mirror = display.mirror;
  if (!after_child) {
    follow_window_size();
    return;
  }
  const std::optional<screen_position> size_now = terminal_window_size(display.terminal);
  if (size_now &&
      (size_now->row != mirror.terminal_rows || size_now->column != mirror.terminal_columns))
    note_resize();
  mirror.first_row =
      std::clamp(before.first_row, 0, std::max(mirror.rows - mirror.terminal_rows, 0));
  mirror.first_column =
      std::clamp(before.first_column, 0, std::max(mirror.columns - mirror.terminal_columns, 0));
}

// The terminal's cursor where it said it is; moved to display memory's unless a resize waits.
void place_terminal_cursor(std::optional<screen_position> cursor) {
  terminal_mirror &mirror = display.mirror;
  mirror.wanted = display.cursor;
  if (cursor) {
    mirror.cursor = {std::clamp(cursor->row, 0, mirror.terminal_rows - 1),
                     std::clamp(cursor->column, 0, mirror.terminal_columns - 1)};
  }
  if (!resize_noted()) mirror_cursor(mirror, display.cursor);
}

// The cursor's shape and visibility as display memory has them. A child program had the
// terminal with the cursor shown as underline: after one they are always sent.
void show_cursor_look(bool after_child) {
  terminal_mirror &mirror = display.mirror;
  if (after_child) {
    mirror.shape = 3;
    mirror.visible = 1;
  }
  begin_change();
  if (after_child || display.shape != cursor_shape::underline)
    mirror_cursor_shape(mirror, display.shape);
  if (after_child || !display.cursor_visible) mirror_cursor_visible(mirror, display.cursor_visible);
  end_change();
}

} // namespace

void screen_reset(int rows, int columns) {
  display.rows = std::max(rows, 1);
  display.columns = std::max(columns, 1);
  display.cells.assign(static_cast<size_t>(display.rows * display.columns), ' ');
  display.continued_rows.assign(static_cast<size_t>(display.rows), 0);
  display.cursor = {0, 0};
  if (mirroring()) {
    if (!display.plain) mirror_start(display.mirror, display.rows, display.columns);
    begin_change();
    end_change();
  }
}

int screen_rows() { return display.rows; }
int screen_columns() { return display.columns; }

uint8_t screen_cell(int row, int column) {
  return inside(row, column) ? display.cells[index_of(row, column)] : uint8_t{' '};
}

void screen_put_cell(int row, int column, uint8_t byte) {
  if (!inside(row, column)) return;
  begin_change();
  store_cell(row, column, byte);
  end_change();
}

// Text goes out a character at a time: one change, so the terminal sees the glyph and no
// cursor moves when the cursor lands where the glyph left it.
void screen_put_cell_and_cursor(int row, int column, uint8_t byte, screen_position cursor) {
  begin_change();
  if (inside(row, column)) store_cell(row, column, byte);
  display.cursor = {std::clamp(cursor.row, 0, display.rows - 1),
                    std::clamp(cursor.column, 0, display.columns - 1)};
  end_change();
}

void screen_set_row_continued(int row, bool continued) {
  if (row < 0 || row >= display.rows) return;
  display.continued_rows[static_cast<size_t>(row)] = continued ? 1 : 0;
  if (mirroring() && !display.plain) mirror_row_continued(display.mirror, row, continued);
}

void screen_scroll_up(int top, int bottom) {
  top = std::max(top, 0);
  bottom = std::min(bottom, display.rows - 1);
  if (top > bottom) return;
  begin_change();
  scroll_rows(top, bottom);
  end_change();
}

screen_position screen_cursor() { return display.cursor; }

void screen_set_cursor(screen_position position) {
  begin_change();
  display.cursor = {std::clamp(position.row, 0, display.rows - 1),
                    std::clamp(position.column, 0, display.columns - 1)};
  end_change();
}

void screen_set_cursor_shape(cursor_shape shape) {
  begin_change();
  display.shape = shape;
  if (mirroring() && !display.plain) mirror_cursor_shape(display.mirror, shape);
  end_change();
}

void screen_show_cursor(bool visible) {
  begin_change();
  display.cursor_visible = visible;
  if (mirroring() && !display.plain) mirror_cursor_visible(display.mirror, visible);
  end_change();
}

void screen_teletype(uint8_t byte) {
  begin_change();
  screen_position &at = display.cursor;
  switch (byte) {
  case 0x0D:
    at.column = 0;
    break;
  case 0x0A:
    next_row();
    screen_set_row_continued(at.row, false);
    break;
  case 0x08:
    if (at.column > 0) --at.column;
    break;
  case 0x07:
    if (mirroring()) (display.plain ? display.lines.output : display.mirror.output) += '\a';
    break;
  default:
    store_cell(at.row, at.column, byte);
    if (++at.column == display.columns) {
      at.column = 0;
      next_row();
      screen_set_row_continued(at.row, true);
    }
  }
  end_change();
}

void screen_mirror_to(int descriptor, std::optional<screen_position> cursor) {
  const mirror_before before{display.mirror.first_row, display.mirror.first_column, display.cursor};
  display.terminal = descriptor;
  batch_attach(descriptor);
  place_cursor_as_told(cursor, before.first_row);
  if (!mirroring()) return;
  if (display.plain) {
    display.lines.charset = &current_terminal_charset();
    plain_start(display.lines, display.cursor);
    return;
  }
  watch_window_resizes();
  const bool after_child = !display.mirror.cells.empty();
  start_mirror(after_child, before.cursor);
  follow_size_since(after_child, before);
  place_terminal_cursor(cursor);
  show_cursor_look(after_child);
}

void screen_release_terminal(int cursor_style) {
  if (!mirroring()) return;
  if (display.plain) {
    screen_flush();
    return;
  }
  begin_change();
  mirror_release(display.mirror, cursor_style);
  batch_send(display.mirror.output);
  display.mirror.output.clear();
}

bool screen_change_waiting() {
  return mirroring() && !display.plain && (resize_noted() || redraw_noted());
}

void screen_flush() {
  if (!mirroring()) return;
  if (display.plain) {
    plain_follow(display.lines, display.cells, display.columns, display.cursor, true);
    batch_send(display.lines.output);
    display.lines.output.clear();
    return;
  }
  begin_change();
  mirror_settle(display.mirror);
  batch_send(display.mirror.output);
  display.mirror.output.clear();
}

void screen_flush_before_blocking() {
  if (mirroring() && batch_waiting()) screen_flush();
}

void screen_flush_before_write() {
  if (!mirroring()) return;
  if (host_writes_slow() && batch_waiting()) screen_flush();
  note_host_write_begun();
}

screen_position screen_cursor_on_terminal() {
  if (display.plain) return {0, display.lines.column};
  return mirror_terminal_cursor(display.mirror);
}

void screen_set_plain(bool plain) { display.plain = plain; }

void screen_show_line_from_start(bool from_start) {
  if (!mirroring() || display.plain) return;
  begin_change();
  mirror_show_line_from_start(display.mirror, from_start);
  end_change();
}

void screen_set_cursor_asker(std::optional<screen_position> (*ask)()) {
  display.ask_terminal_cursor = ask;
}

void screen_flush_in_handler() { batch_send_in_handler(); }

void screen_request_redraw() { note_redraw(); }
