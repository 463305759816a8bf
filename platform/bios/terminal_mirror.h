#pragma once
// Inside the platform layer only: what the terminal shows, kept in step with display memory.
// Pure: each call appends the VT100/xterm bytes that make the terminal follow to `output`, and
// the caller writes them out.
//
// The mirror keeps its own copy of display memory, so that it can redraw on its own after a
// resize. The terminal may be smaller than display memory (a window made smaller or narrower, a
// terminal of one or two rows): it then shows the part around the cursor, and a scroll that the
// terminal cannot do with a scrolling region of two rows or more is done by redrawing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bios/bios_records.h"
#include "platform/bios/terminal_charset.h"

inline constexpr uint16_t unknown_cell = 0x100;

/// Rows top..bottom of a grid `width` bytes wide moved up by one, the bottom one filled with
/// `blank`: display memory's cells, and its marks of one byte a row.
void scroll_grid_rows(std::vector<uint8_t> &grid, int width, int top, int bottom, uint8_t blank);

struct terminal_mirror {
  int rows = 0; // display memory's size
  int columns = 0;
  int terminal_rows = 0; // the terminal's size now
  int terminal_columns = 0;
  int first_row = 0;    // the display row on the terminal's top row
  int first_column = 0; // the display column on the terminal's left column
  /// A one-row terminal whose cursor stands at the start of an empty row shows the row above,
  /// the line just ended, with the cursor after its text.
  bool showing_row_above = false;
  /// A key is awaited after a prompt (the fatal report's): the cursor's line is shown from its
  /// start, from its first row when it wrapped, the cursor kept on the terminal's last column
  /// when it stands past it.
  bool line_from_start = false;
  /// Display memory scrolled under the view, which went up with it: the rows below the part
  /// that moved are compared again at the next cursor call.
  bool refresh_needed = false;
  /// After a resize found the cursor's row lower on the terminal than the view would put it:
  /// the view may start down to here (-1: no such bound), the rows above it being others'.
  int anchored_first_row = -1;
  /// The display rows above this one have gone up into the terminal's history: a view that
  /// showed one of them again moves down over them without scrolling, so none goes in twice.
  int history_end = 0;
  std::vector<uint8_t> cells; // display memory, rows x columns
  /// Per display row: the terminal shows another program's text there (what it showed before
  /// the start, what a child wrote), which display memory does not hold.
  std::vector<uint8_t> foreign_rows;
  /// Per display row: the row continues the line of the row above, text wrapped into it, so a
  /// line's first row is the one above its continued rows.
  std::vector<uint8_t> continued_rows;
  /// What the terminal shows in the part that display memory covers, terminal row by row: a
  /// byte, or `unknown_cell` for what was there before (another program's text), so that the
  /// first write to a cell always goes out.
  std::vector<uint16_t> shown;
  /// Where the terminal's cursor stands, in terminal rows; row -1 when unknown. Column -1: it
  /// waits to wrap after the row's last column was written (as every terminal of the VT100 line
  /// does), still on that row.
  screen_position cursor{-1, -1};
  /// Where display memory has the cursor; the terminal's goes there at `mirror_settle`.
  screen_position wanted{0, 0};
  int region_top = -1; // the scrolling region set on the terminal, -1 when unknown
  int region_bottom = -1;
  int shape = -1;   // the DECSCUSR style set on the terminal, -1 when unknown
  int visible = -1; // whether the terminal shows its cursor, -1 when unknown
  const terminal_charset *charset = nullptr; // nullptr: UTF-8
  std::string output;
};

/// Start mirroring a terminal of display memory's size whose content and cursor are unknown,
/// with display memory blank (nothing is written: the terminal keeps what it shows until a
/// cell changes).
void mirror_start(terminal_mirror &mirror, int rows, int columns);
/// The terminal has a new size: what it shows is unknown; `mirror_redraw` puts it right.
void mirror_resize(terminal_mirror &mirror, int terminal_rows, int terminal_columns);
/// After `mirror_resize`: the terminal, which may have rewrapped and moved every row, reports
/// its cursor at `reported` (nothing: no answer came, and it is taken to stand where it did,
/// though nothing is known of it); before the resize it stood at terminal column `column_before` of
/// display row `cursor_row` (`mirror_view_cursor`, which may be another row than display
/// memory's cursor row). The cursor's row is found again (its start, when the
/// terminal rewrapped it), the view set to put it there, and every row above it left as the
/// terminal has it, another program's text from now on; when the terminal has more rows above the
/// cursor than display memory, it is scrolled up into its history first. `mirror_redraw` with
/// `keep_foreign` then draws only from the cursor's row down.
void mirror_find_cursor_row(terminal_mirror &mirror, std::optional<screen_position> reported,
                            int cursor_row, int column_before);
/// Rows first..last show another program's text: a redraw after a resize leaves them alone,
/// until this program writes there.
void mirror_mark_foreign(terminal_mirror &mirror, int first, int last);
/// Whether display row `row` continues the line of the row above (text wrapped into it).
void mirror_row_continued(terminal_mirror &mirror, int row, bool continued);
/// Store a byte in a cell; show its glyph when the terminal shows the cell and not already it.
void mirror_cell(terminal_mirror &mirror, int row, int column, uint8_t byte);
/// Scroll rows top..bottom up by one with a scrolling region, so the rows outside stay put.
void mirror_scroll_up(terminal_mirror &mirror, int top, int bottom);
/// Display memory's cursor moved here; a terminal smaller than display memory follows it.
void mirror_cursor(terminal_mirror &mirror, screen_position position);
/// Show the cursor's line from its start while a key is awaited after a prompt (or as usual).
void mirror_show_line_from_start(terminal_mirror &mirror, bool from_start);
/// Move the terminal's cursor to where display memory has it (`move_to`).
void mirror_settle(terminal_mirror &mirror);
/// The bytes `mirror_settle` would add now (the batch's timer sends them after the bytes it
/// sends).
std::string mirror_settle_move(const terminal_mirror &mirror);
/// Where the terminal's cursor stands once settled (terminal rows and columns).
screen_position mirror_terminal_cursor(const terminal_mirror &mirror);
/// The same place in display memory's rows and columns: on one row, after a line just ended,
/// that line's row rather than the empty one below it where display memory has its cursor; on
/// a key prompt shown from its start, the prompt's first row.
screen_position mirror_view_cursor(const terminal_mirror &mirror);
/// DECSCUSR: blinking underline, or blinking block for the half-block cursor.
void mirror_cursor_shape(terminal_mirror &mirror, cursor_shape shape);
void mirror_cursor_visible(terminal_mirror &mirror, bool visible);
/// Rewrite every cell that the terminal shows, the rest of each row and of the screen erased,
/// and the cursor state, for a terminal whose content is unknown. With `keep_foreign` (after a
/// resize) the rows of another program's text are left as the terminal has them.
void mirror_redraw(terminal_mirror &mirror, cursor_shape shape, bool visible,
                   bool keep_foreign = false);
/// Leave the terminal fit for a program that writes lines: no scrolling region, the cursor
/// shown where display memory has it, in the given DECSCUSR style (0 = the terminal's own).
void mirror_release(terminal_mirror &mirror, int cursor_style);
