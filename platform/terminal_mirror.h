#pragma once
// Inside the platform layer only: what the terminal shows, kept in step with display memory.
// Pure: each call appends the VT100/xterm bytes that make the terminal follow to `output`, and
// the caller writes them out.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bios.h"

inline constexpr uint16_t unknown_cell = 0x100;

struct terminal_mirror {
  int rows = 0;
  int columns = 0;
  /// What the terminal shows, row by row: a byte, or `unknown_cell` for what was there before
  /// (another program's text), so that the first write to a cell always goes out.
  std::vector<uint16_t> shown;
  /// Where the terminal's cursor stands; row -1 when unknown (after the last column was
  /// written the terminal waits to wrap, so the next move must be absolute).
  screen_position cursor{-1, -1};
  int region_top = -1; // the scrolling region set on the terminal, -1 when unknown
  int region_bottom = -1;
  std::string output;
};

/// Start mirroring a terminal whose content and cursor are unknown (nothing is written: the
/// terminal keeps what it shows until a cell changes).
void mirror_start(terminal_mirror &mirror, int rows, int columns);
/// Show a byte's glyph in a cell when the terminal does not already show it.
void mirror_cell(terminal_mirror &mirror, int row, int column, uint8_t byte);
/// Scroll rows top..bottom up by one with a scrolling region, so the rows outside stay put.
void mirror_scroll_up(terminal_mirror &mirror, int top, int bottom);
/// Move the terminal's cursor to a cell (nothing when it stands there).
void mirror_cursor(terminal_mirror &mirror, screen_position position);
/// DECSCUSR: blinking underline, or blinking block for the half-block cursor.
void mirror_cursor_shape(terminal_mirror &mirror, cursor_shape shape);
void mirror_cursor_visible(terminal_mirror &mirror, bool visible);
/// Rewrite every cell and the cursor state, for a terminal whose content is unknown.
void mirror_redraw(terminal_mirror &mirror, const std::vector<uint8_t> &cells,
                   screen_position cursor, cursor_shape shape, bool visible);
/// Leave the terminal fit for a program that writes lines: no scrolling region, the cursor
/// shown where display memory has it, in the given DECSCUSR style (0 = the terminal's own).
void mirror_release(terminal_mirror &mirror, screen_position cursor, int cursor_style);
