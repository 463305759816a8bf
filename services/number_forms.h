#pragma once
// The two forms of a number text, each read from its window: at most 255 bytes counted from
// where the number begins (after the leading blanks, or after the prefix "&H", "&O" or "&").

#include <cstddef>
#include <string_view>

inline constexpr size_t number_window_bytes = 255;

/// The value of the decimal number that starts the window; fails with "Overflow" or
/// "Type mismatch".
double read_decimal_number(std::string_view window);
/// The value of the based number (base 16 or 8) that starts the window; fails with
/// "Type mismatch".
double read_based_number(std::string_view window, unsigned base);
