#pragma once
// Inside the platform layer only: the console of a program that has not taken the screen over.

#include <cstdint>
#include <span>

/// Bytes written to the console by a program that has not taken the screen over: straight to
/// the terminal on `descriptor`, as glyphs, with the shared cursor kept in step.
void console_write_direct(int descriptor, std::span<const uint8_t> bytes);
