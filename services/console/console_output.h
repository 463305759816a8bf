#pragma once
// Console output: text items with the fit rule, on the screen or on redirected standard output,
// chosen once at start.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bios.h"

/// The bottom row of the screen's scrolling area: rows 0 to r-2 scroll, the last row (the key
/// labels' row) never does.
inline int scrolling_area_bottom(int screen_rows) { return screen_rows > 2 ? screen_rows - 2 : 0; }

/// Choose the output target and note the screen width; called once at start.
void start_console_output();
/// The output as before `start_console_output`, as at a program's start (for a test).
void reset_console_output();
/// Show a text item by the fit rule, then an end of line when asked.
void show_text(std::string_view text, bool end_of_line);

/// True when the output target is the screen.
bool output_to_screen();
/// The output position on the screen (row and column from 0; the column may equal the width
/// after a full line, the move to the next row still pending).
screen_position output_position();
void set_output_position(screen_position position);
/// Take the output position from where the hardware cursor stands (after a child program).
void take_output_position_from_cursor();
/// Show only an end of line.
void show_end_of_line();
/// Show bytes at the output position as they come, without the fit rule (the line editor's
/// echo of a typed line on redirected output).
void show_bytes(std::string_view bytes);
/// True when DOS reports the handle as a character device with this console bit set
/// (device_is_console_input or device_is_console_output).
bool handle_is_console_device(uint16_t handle, uint16_t console_bit);
