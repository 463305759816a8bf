#pragma once
// Inside the platform layer only: bytes written to the terminal as they are. The lowest file of
// the room: the batch, the screen, direct console output and the terminal code all write here.

#include <cstddef>

/// Write all of `bytes` to `descriptor`, again after a signal; a terminal that has gone takes
/// nothing more and the rest is dropped. Safe in a signal handler.
void terminal_write(int descriptor, const char *bytes, size_t length);
