#pragma once
// The console's keys as bytes, as DOS reads them from the console.

#include <cstdint>

/// The next byte that reading the console through DOS gives: a key's character, or 00h and
/// then, on the next call, the scan code of an extended key.
uint8_t console_read_byte();
/// Forget the scan code still owed after a 00h (the keyboard buffer was emptied).
void console_forget_pending_byte();
