#pragma once
// The BIOS keyboard (INT 16h) and text screen (INT 10h and display memory) on a POSIX host,
// and taking the machine over from the host and giving it back.
//
// The screen is display memory: rows x columns of code page 437 bytes with a cursor. Every
// change is mirrored at once to the terminal (UTF-8 glyphs, VT100 sequences) when there is one.
// Rows and columns count from 0 here, as the BIOS counts them.

#include <cstdint>
#include <optional>

// --- Keyboard (INT 16h) -----------------------------------------------------------------------

/// A BIOS key: scan code in the high byte, character in the low byte (0 or E0h for extended
/// keys), as function 10h gives it.
using bios_key = uint16_t;

/// True when the keyboard is the enhanced one (functions 10h and 11h).
bool bios_enhanced_keyboard();
/// 00h/10h: wait for the next key and take it out of the buffer.
bios_key bios_read_key();
/// 01h/11h: the next key if one waits, left in the buffer.
std::optional<bios_key> bios_peek_key();
/// Empty the keyboard buffer (what DOS function 0Ch does first).
void bios_flush_keyboard();

// --- Screen (INT 10h, display memory) -----------------------------------------------------------

struct screen_position {
  int row;
  int column;
};

enum class cursor_shape { underline, half_block };

int screen_rows();
int screen_columns();
/// The byte stored in a cell.
uint8_t screen_cell(int row, int column);
/// Store a byte in a cell and show its glyph.
void screen_put_cell(int row, int column, uint8_t byte);
/// Store a byte in a cell and move the cursor, shown to the terminal as one change.
void screen_put_cell_and_cursor(int row, int column, uint8_t byte, screen_position cursor);
/// Scroll rows top..bottom (inclusive) up by one; the bottom row becomes blanks.
void screen_scroll_up(int top, int bottom);
screen_position screen_cursor();
void screen_set_cursor(screen_position position);
void screen_set_cursor_shape(cursor_shape shape);
void screen_show_cursor(bool visible);
/// What the console device does with a byte (INT 10h function 0Eh): CR, LF, BS and BEL act,
/// everything else is drawn at the cursor, which advances, wraps and scrolls the whole screen.
void screen_teletype(uint8_t byte);

// --- The machine
// ----------------------------------------------------------------------------------

/// Set up the console for the run: size the screen from the terminal (80 x 25 when it cannot
/// be asked), find where the cursor stands, put the keyboard in raw mode, and catch the signals
/// that must give the terminal back.
void machine_take_over();
/// Give the terminal back in normal mode with the cursor shown in its normal shape at the
/// cursor position, for a child program or for the end.
void machine_hand_back();
/// Take the terminal again after a child program: raw mode, and the cursor position asked anew
/// from the terminal (the child may have written to it).
void machine_take_back();
