#pragma once
// Inside the platform layer only: how the terminal code attaches display memory to a terminal.

#include <cstddef>
#include <optional>

#include "platform/bios.h"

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
/// The same from a signal handler, without the cursor, unless a change is under way.
void screen_flush_in_handler();
/// Where the terminal's cursor stands once the batch is sent (terminal rows and columns).
screen_position screen_cursor_on_terminal();
/// Ask for a full redraw at the next screen or keyboard call; safe in a signal handler.
void screen_request_redraw();
/// Carry out a requested redraw or a resize now, if one is pending.
void screen_redraw_if_requested();
/// Write bytes to the terminal as they are (the cursor report request, the release sequence).
void terminal_write(int descriptor, const char *bytes, size_t length);
