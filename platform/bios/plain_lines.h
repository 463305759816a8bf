#pragma once
// Inside the platform layer only: display memory shown on a terminal that takes no controls (a
// dumb terminal: a serial line, an editor's shell buffer). Pure: each call appends to `output`
// the plain bytes that make the terminal follow, and the caller writes them out.
//
// Such a terminal has one line that can change, the one its cursor is on, and only CR, BS and LF
// to move; what went above is history. So it shows the cursor's row: each row the cursor leaves
// downwards is ended as it stands, the row it reaches is written as far as its text goes, with
// the cursor put back over it by BS or by CR and the text again. No escape byte is ever sent.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/bios/bios_records.h"
#include "platform/bios/terminal_charset.h"

struct plain_lines {
  int row = 0;           // the display row that the terminal's line shows
  bool row_gone = false; // that row has scrolled out of display memory
  /// What the terminal's line shows from its start: a code page 437 byte, or 100h for text that
  /// display memory does not hold (another program's, written before).
  std::vector<uint16_t> shown;
  int column = 0;                            // the terminal's cursor on its line
  const terminal_charset *charset = nullptr; // nullptr: UTF-8
  std::string output;
};

/// The terminal's cursor is on the line that shows display row `cursor.row`, at `cursor.column`;
/// what the line shows before that column is not known.
void plain_start(plain_lines &lines, screen_position cursor);
/// Display rows top..bottom went up by one.
void plain_scroll_up(plain_lines &lines, int top, int bottom);
/// Make the terminal show display memory (`cells`, rows of `columns` bytes) as far as the
/// cursor's row; with `settle`, before a wait, its cursor goes where display memory has it (until
/// then it stays after the last glyph written, so text written on is no cursor move).
void plain_follow(plain_lines &lines, std::span<const uint8_t> cells, int columns,
                  screen_position cursor, bool settle);
