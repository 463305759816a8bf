#pragma once
// A pair of hexadecimal digits read straight to its byte: what "&H" and those two digits give
// through the number syntax, without going through it.

#include <array>
#include <cstddef>
#include <cstdint>

/// Marks a byte that is not a hexadecimal digit in `hex_digit_values`.
inline constexpr uint8_t not_hex_digit = 0x80;

/// The value 0..15 of each byte that is a hexadecimal digit (either case), else `not_hex_digit`.
inline constexpr std::array<uint8_t, 256> hex_digit_values = [] {
  std::array<uint8_t, 256> values{};
  values.fill(not_hex_digit);
  for (uint8_t digit = 0; digit < 10; ++digit)
    values[static_cast<size_t>('0' + digit)] = digit;
  for (uint8_t digit = 0; digit < 6; ++digit) {
    values[static_cast<size_t>('A' + digit)] = static_cast<uint8_t>(10 + digit);
    values[static_cast<size_t>('a' + digit)] = static_cast<uint8_t>(10 + digit);
  }
  return values;
}();

/// 16 * high + low when both bytes are hexadecimal digits, else -1.
inline int hex_pair_value(char high, char low) {
  const uint8_t h = hex_digit_values[static_cast<uint8_t>(high)];
  const uint8_t l = hex_digit_values[static_cast<uint8_t>(low)];
  if (((h | l) & not_hex_digit) != 0) return -1;
  return h * 16 + l;
}
