#pragma once
// Inside the platform layer only: what the DOS services and the console parts share.

#include <cstdint>
#include <span>

/// Whether a DOS handle is the console: a terminal, or pretended so by a test.
bool handle_is_console(uint16_t handle);
/// The terminal descriptor that the screen is mirrored to and keys are read from, -1 for none.
int terminal_descriptor();
/// The next byte that reading the console through DOS gives: a key's character, or 00h and
/// then, on the next call, the scan code of an extended key.
uint8_t console_read_byte();
/// Forget the scan code still owed after a 00h (the keyboard buffer was emptied).
void console_forget_pending_byte();
/// Keys put into the BIOS buffer as if typed.
void keyboard_push_keys(std::span<const uint16_t> keys);
/// Bytes written to the console by a program that has not taken the screen over: straight to
/// the terminal on `descriptor`, as glyphs, with the shared cursor kept in step.
void console_write_direct(int descriptor, std::span<const uint8_t> bytes);
/// Give the display memory a size and blank it, cursor at the top left.
void screen_reset(int rows, int columns);
