#pragma once
// Inside the platform layer only: the size of a terminal window, as the kernel keeps it.

#include <optional>

#include "platform/bios/bios_records.h"

/// TIOCGWINSZ of `descriptor` as rows and columns; nothing when it does not tell (not a
/// terminal, or a size of 0).
std::optional<screen_position> terminal_window_size(int descriptor);
