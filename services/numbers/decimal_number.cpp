// Decimal numbers:  [+|-] digits [. digits] [(E|D) [+|-] digits] [mark]
// Spaces, tabs, LF and CR are ignored anywhere inside ("1 2" is 12). Only the first 18
// significant digits count; later ones stand as zeros. The value, an integer mantissa below
// 10^18 times a power of ten, is rounded once to the nearest double, ties to even.

#include "services/numbers/decimal_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "services/base/error_codes.h"
#include "services/base/program_stop.h"

namespace {

constexpr int significant_digits = 18;
constexpr int32_t largest_exponent = 32767;

struct decimal_digits {
  bool negative = false;
  bool any_digit = false;
  bool point = false;
  bool exponent_letter = false;
  uint64_t mantissa = 0; // the significant digits kept, below 10^18
  int32_t exponent = 0;  // value = mantissa x 10^exponent
  char mark = 0;
};

bool is_inner_blank(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// Reads the window byte by byte, stepping over blanks before each byte that it looks at.
struct decimal_scanner {
  std::string_view window;
  size_t at = 0;

  bool next(char &byte) {
    while (at < window.size() && is_inner_blank(window[at]))
      ++at;
    if (at == window.size()) return false;
    byte = window[at];
    return true;
  }
  bool next_is(char wanted_a, char wanted_b) {
    char byte = 0;
    return next(byte) && (byte == wanted_a || byte == wanted_b);
  }
};

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

void scan_number_part(decimal_scanner &scan, decimal_digits &number) {
  int kept = 0;
  char byte = 0;
  while (scan.next(byte)) {
    if (byte == '.' && !number.point) {
      number.point = true;
    } else if (is_digit(byte)) {
      number.any_digit = true;
      if (kept == 0 && byte == '0') {
        if (number.point) --number.exponent; // a leading zero after the point
      } else if (kept < significant_digits) {
        number.mantissa = number.mantissa * 10 + static_cast<uint64_t>(byte - '0');
        ++kept;
        if (number.point) --number.exponent;
      } else if (!number.point) {
        ++number.exponent; // dropped digit before the point: it still places the point
      }
    } else {
      return;
    }
    ++scan.at;
  }
}

// The exponent clamps at 32767 in either direction; it never wraps.
void scan_exponent(decimal_scanner &scan, decimal_digits &number) {
  if (!scan.next_is('E', 'e') && !scan.next_is('D', 'd')) return;
  number.exponent_letter = true;
  ++scan.at;
  bool negative = false;
  char byte = 0;
  if (scan.next(byte) && (byte == '+' || byte == '-')) {
    negative = byte == '-';
    ++scan.at;
  }
  int32_t exponent = 0;
  while (scan.next(byte) && is_digit(byte)) {
    exponent = std::min(exponent * 10 + (byte - '0'), largest_exponent);
    ++scan.at;
  }
  number.exponent += negative ? -exponent : exponent;
}

decimal_digits scan_decimal(std::string_view window) {
  decimal_digits number;
  decimal_scanner scan{window};
  char byte = 0;
  if (scan.next(byte) && (byte == '+' || byte == '-')) {
    number.negative = byte == '-';
    ++scan.at;
  }
  scan_number_part(scan, number);
  scan_exponent(scan, number);
  // "&" after a number without digits is left alone rather than read as a mark: "\r&H10" gives
  // 0, the CR having kept the "&H" from being a prefix. "%" there is a mark, and fails.
  if (scan.next(byte) &&
      (byte == '%' || byte == '!' || byte == '#' || (byte == '&' && number.any_digit)))
    number.mark = byte;
  return number;
}

constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t exact_mantissa_limit = uint64_t{1} << 53;

// mantissa x 10^exponent, correctly rounded; infinity when it rounds beyond the largest double.
double round_decimal(uint64_t mantissa, int32_t exponent) {
  // Both factors are exact doubles, so one multiplication or division rounds once.
  if (mantissa < exact_mantissa_limit && exponent >= -22 && exponent <= 22) {
    const auto m = static_cast<double>(mantissa);
    if (exponent >= 0) return m * exact_powers_of_ten[exponent];
    return m / exact_powers_of_ten[-exponent];
  }
  // Otherwise the C library's exact conversion of the canonical text "MMMMe±N", which holds no
  // decimal point and so does not depend on the locale.
  char text[48];
  char *end = std::to_chars(text, text + 20, mantissa).ptr;
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof text - 1, exponent).ptr;
  *end = '\0';
  return std::strtod(text, nullptr);
}

bool fits_int32(double value) { return value >= -2147483648.0 && value <= 2147483647.0; }

void check_decimal_mark(const decimal_digits &number, double magnitude) {
  if (number.mark != '%' && number.mark != '&') return;
  const double value = number.negative ? -magnitude : magnitude;
  const bool whole = number.any_digit && !number.point && !number.exponent_letter;
  const bool fits = number.mark == '%' ? value >= -32768.0 && value <= 32767.0 : fits_int32(value);
  if (!whole || !fits) fail(error::type_mismatch);
}

} // namespace

double read_decimal_number(std::string_view window) {
  const decimal_digits number = scan_decimal(window);
  const double magnitude =
      number.mantissa == 0 ? 0.0 : round_decimal(number.mantissa, number.exponent);
  check_decimal_mark(number, magnitude); // a mark failure is reported before an overflow
  if (std::isinf(magnitude)) fail(error::overflow);
  if (magnitude == 0.0) return 0.0; // no negative zero
  return number.negative ? -magnitude : magnitude;
}
