#pragma once
// Inside the platform layer only: what the terminal code, the keyboard and the DOS console
// functions share.

#include <cstdint>
#include <span>

#include "platform/console/terminal_charset.h"

/// Give the terminal back as it was found, for good: the last thing before any way out. Runs
/// once; later calls do nothing.
void terminal_give_back_for_good();
/// Bytes read from the terminal that belong to the keyboard (typed while the terminal code
/// waited for an answer of its own).
void keyboard_take_terminal_bytes(std::span<const uint8_t> bytes);
/// The byte that the terminal's Backspace key sends (its erase character).
void keyboard_set_erase_byte(uint8_t byte);
/// Decode keys in the terminal's character set.
void keyboard_set_charset(const terminal_charset &charset);
