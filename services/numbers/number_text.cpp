// Choosing the form of a number text, rounding reals to integers, one-byte texts.

#include "services/numbers/number_text.h"

#include <cmath>

#include "services/base/error_codes.h"
#include "services/base/program_stop.h"
#include "services/numbers/based_number.h"
#include "services/numbers/decimal_number.h"

namespace {

// Each form is read from a window of at most 255 bytes counted from where the number begins
// (after the leading blanks, or after the prefix "&H", "&O" or "&").
constexpr size_t number_window_bytes = 255;

// Only blanks, tabs and line feeds are skipped before a number: a leading CR starts a decimal
// number (in which it is then ignored), so "\r&H10" reads as 0, not 16.
bool is_leading_blank(char byte) { return byte == ' ' || byte == '\t' || byte == '\n'; }

std::string_view window_from(std::string_view text, size_t start) {
  return text.substr(start, number_window_bytes);
}

} // namespace

double text_to_real(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && is_leading_blank(text[start]))
    ++start;
  if (start == text.size() || text[start] != '&')
    return read_decimal_number(window_from(text, start));

  ++start;
  unsigned base = 8; // "&" followed by anything but H or O: octal, starting at that byte
  if (start < text.size()) {
    const char letter = text[start];
    if (letter == 'H' || letter == 'h') {
      base = 16;
      ++start;
    } else if (letter == 'O' || letter == 'o') {
      ++start;
    }
  }
  return read_based_number(window_from(text, start), base);
}

int16_t real_to_int16(double value) {
  // -32768.5 rounds (to even) to -32768; 32767.5 rounds to 32768, out of range.
  if (!(value >= -32768.5 && value < 32767.5)) fail(error::overflow);
  const double below = std::floor(value);
  const double fraction = value - below; // exact in this range
  double nearest = below;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) nearest = below + 1.0;
  return static_cast<int16_t>(nearest);
}

int16_t text_to_int16(std::string_view text) { return real_to_int16(text_to_real(text)); }
