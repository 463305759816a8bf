#pragma once
// The console as a program reaches it through DOS (06h, 0Ch), and the end of a program (4Ch).

#include <cstdint>

#include "platform/dos/dos_result.h"

/// 06h with DL other than FFh: write one byte to standard output, no Ctrl-C check. On the
/// console it goes through the screen at the cursor (CR, LF, BS and BEL act as on a teletype).
void dos_direct_output(uint8_t byte);
/// 0Ch: empty the keyboard buffer, then run the input function given (0 = none; 07h = wait for a
/// key without echo, from standard input). Value is the byte read, if any.
dos_result dos_flush_and_read(uint8_t function);
/// 4Ch: end the program. The terminal is given back first.
[[noreturn]] void dos_exit(uint8_t code);
