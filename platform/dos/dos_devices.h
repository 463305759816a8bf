#pragma once
// Inside the platform layer only: the console device as the DOS services see it.

#include <cstdint>

/// Whether a DOS handle is the console: a terminal, or pretended so by a test.
bool handle_is_console(uint16_t handle);
/// The next byte that reading the console through DOS gives: a key's character, or 00h and
/// then, on the next call, the scan code of an extended key.
uint8_t console_read_byte();
/// Forget the scan code still owed after a 00h (the keyboard buffer was emptied).
void console_forget_pending_byte();
