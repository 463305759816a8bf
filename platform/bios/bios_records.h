#pragma once
// The plain records of the BIOS keyboard and screen, shared by every file of the BIOS room
// from the lowest (key decoding, the mirror) to the BIOS calls themselves.
// Rows and columns count from 0, as the BIOS counts them.

#include <cstdint>

/// A BIOS key: scan code in the high byte, character in the low byte (0 or E0h for extended
/// keys), as INT 16h function 10h gives it.
using bios_key = uint16_t;

struct screen_position {
  int row;
  int column;
};

enum class cursor_shape { underline, half_block };
