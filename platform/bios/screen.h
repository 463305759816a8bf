#pragma once
// The BIOS text screen (INT 10h and display memory): rows x columns of code page 437 bytes with
// a cursor. Every change is mirrored to the terminal (glyphs, VT100 sequences) when there is
// one, in batches that go out within a frame and before every wait.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/bios/bios_records.h"

int screen_rows();
int screen_columns();
/// The byte stored in a cell.
uint8_t screen_cell(int row, int column);
/// Store a byte in a cell and show its glyph.
void screen_put_cell(int row, int column, uint8_t byte);
/// Store a byte in a cell and move the cursor, shown to the terminal as one change.
void screen_put_cell_and_cursor(int row, int column, uint8_t byte, screen_position cursor);
/// Whether a row continues the line of the row above: text wrapped into it (the teletype's and
/// the console's wraps mark it; an end of line starts a row that does not).
void screen_set_row_continued(int row, bool continued);
/// Scroll rows top..bottom (inclusive) up by one; the bottom row becomes blanks.
void screen_scroll_up(int top, int bottom);
screen_position screen_cursor();
void screen_set_cursor(screen_position position);
void screen_set_cursor_shape(cursor_shape shape);
void screen_show_cursor(bool visible);
/// What the console device does with a byte (INT 10h function 0Eh): CR, LF, BS and BEL act,
/// everything else is drawn at the cursor, which advances, wraps and scrolls the whole screen.
void screen_teletype(uint8_t byte);

// --- Inside the platform layer: display memory on a terminal -----------------------------------

/// Show display memory on the terminal as plain lines, for a terminal that takes no controls:
/// no escape sequence, query or resize redraw, the cursor moved by CR and BS alone.
void screen_set_plain(bool plain);
/// How the terminal's cursor is asked after a resize (the keys typed meanwhile kept); null: it
/// is not, and rows are taken to stay where they were.
void screen_set_cursor_asker(std::optional<screen_position> (*ask)());
/// While a key is awaited after a prompt: a terminal narrower or lower than display memory shows
/// the cursor's line from its start rather than the part around the cursor.
void screen_show_line_from_start(bool from_start);
/// Give the display memory a size and blank it, cursor at the top left.
void screen_reset(int rows, int columns);
/// Mirror display memory to a terminal from now on (-1: to none). The terminal's content is
/// taken as unknown; display memory's cursor goes where the terminal reports its cursor, or to
/// the start of the last row when it did not say.
void screen_mirror_to(int descriptor, std::optional<screen_position> cursor);
/// Leave the terminal with no scrolling region and the cursor shown at display memory's
/// cursor, in DECSCUSR style `cursor_style` (3 = blinking underline, 0 = the terminal's own);
/// everything still batched goes out first.
void screen_release_terminal(int cursor_style);
/// Send what the mirror has batched, the cursor put where display memory has it: before the
/// program waits for anything.
void screen_flush();
/// Whether a resize or a redraw was asked (by SIGWINCH or SIGCONT) since the screen last
/// followed one; safe to ask with every signal held off.
bool screen_change_waiting();
/// The same before a host call that may block for long, a file read or write: the timer's
/// signal that would send the batch cannot run while a slow disk holds the process. Costs a
/// test when nothing waits.
void screen_flush_before_blocking();
/// The same before a host write of a file, once one was seen to take a frame or more: writes
/// normally land in the host's cache at once, and the image has one every two sectors.
void screen_flush_before_write();
/// The same from a signal handler, without the cursor, unless a change is under way.
void screen_flush_in_handler();
/// Where the terminal's cursor stands once the batch is sent (terminal rows and columns).
screen_position screen_cursor_on_terminal();
/// Ask for a full redraw at the next screen or keyboard call; safe in a signal handler.
void screen_request_redraw();
