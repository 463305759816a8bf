#pragma once
// Numeric text conversion: decimal and based (&H, &O, &) number texts to reals, reals to
// 16-bit integers.

#include <cstdint>
#include <string_view>

/// Read a number text; fails with "Overflow" or "Type mismatch".
double text_to_real(std::string_view text);
/// Round to the nearest integer, ties to even; fails with "Overflow" outside -32768..32767.
int16_t real_to_int16(double value);
/// `text_to_real` then `real_to_int16`.
int16_t text_to_int16(std::string_view text);
