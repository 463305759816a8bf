// Based numbers, after their prefix:  [+|-] digits* [mark]
// Nothing is skipped inside: a blank ends the number like any byte that is not a digit of the
// base. The digits form an unsigned 32-bit V; a minus sign negates it modulo 2^32. A result in
// 0..FFFFh without the mark "&" is a signed 16-bit pattern (&HFFFF = -1), anything else a signed
// 32-bit pattern (&H10000 = 65536, &H-1 = -1, &HFFFF& = 65535).
//
// Digits that need more than 32 bits: the value ends at the digit that would overflow V and is
// V as it stood before that digit (&H123456789 reads as &H12345678). The remaining digits of the
// base are passed over, so a type mark after them is still read, and such a number satisfies
// neither "%" nor "&".

#include "services/numbers/based_number.h"

#include <cstdint>

#include "services/base/error_codes.h"
#include "services/base/program_stop.h"
#include "services/numbers/hex_pair.h"

namespace {

// not_hex_digit lies above every base, so one comparison refuses it too.
int digit_value(char byte, unsigned base) {
  const uint8_t value = hex_digit_values[static_cast<uint8_t>(byte)];
  return value < base ? value : -1;
}

struct based_digits {
  bool negative = false;
  bool any_digit = false;
  bool too_wide = false;
  uint32_t magnitude = 0; // V before the sign
  char mark = 0;          // the byte after the digits when it is a type mark
};

based_digits scan_based_digits(std::string_view window, unsigned base) {
  based_digits number;
  size_t at = 0;
  if (at < window.size() && (window[at] == '+' || window[at] == '-')) {
    number.negative = window[at] == '-';
    ++at;
  }
  for (; at < window.size(); ++at) {
    const int digit = digit_value(window[at], base);
    if (digit < 0) break;
    const auto d = static_cast<uint32_t>(digit);
    number.any_digit = true;
    if (number.too_wide || number.magnitude > (UINT32_MAX - d) / base) {
      number.too_wide = true;
      continue;
    }
    number.magnitude = number.magnitude * base + d;
  }
  if (at < window.size()) {
    const char next = window[at];
    if (next == '%' || next == '&' || next == '!' || next == '#') number.mark = next;
  }
  return number;
}

void check_based_mark(const based_digits &number) {
  const uint32_t v = number.magnitude;
  if (number.mark == '%') {
    const uint32_t limit = number.negative ? 0x8000u : 0xFFFFu;
    if (!number.any_digit || number.too_wide || v > limit) fail(error::type_mismatch);
  } else if (number.mark == '&') {
    const uint32_t limit = number.negative ? 0x80000000u : 0x7FFFFFFFu;
    if (!number.any_digit || number.too_wide || v > limit) fail(error::type_mismatch);
  }
}

} // namespace

double read_based_number(std::string_view window, unsigned base) {
  const based_digits number = scan_based_digits(window, base);
  check_based_mark(number);
  const uint32_t pattern = number.negative ? 0u - number.magnitude : number.magnitude;
  if (pattern <= 0xFFFFu && number.mark != '&') return static_cast<int16_t>(pattern);
  return static_cast<int32_t>(pattern);
}
