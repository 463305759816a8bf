#pragma once
// Inside the platform layer only: the console of a program that has not taken the screen over.

#include <cstdint>
#include <span>

#include "platform/bios/console_sharing.h"

/// What a terminal's cursor follows: its size, and whether its output turns LF into CR LF.
struct terminal_shape {
  int rows = 25;
  int columns = 80;
  bool line_feed_returns = true;
};
/// Where the terminal's cursor goes for one byte (xterm's rules: the last column written leaves
/// the cursor there with a wrap pending; the bottom row scrolls; BS leaves a pending wrap too).
void follow_terminal_byte(direct_cursor &at, const terminal_shape &shape, uint8_t byte);

/// Bytes written to the console by a program that has not taken the screen over: straight to
/// the terminal on `descriptor`, as glyphs, with the shared cursor kept in step.
void console_write_direct(int descriptor, std::span<const uint8_t> bytes);
