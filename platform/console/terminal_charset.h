#pragma once
// The terminal's character set, from the user's locale: what the terminal is sent for each code
// page 437 glyph, and which code page 437 byte each key byte it sends stands for.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/// What a locale says of its character set, read through the C library's own conversion.
struct locale_charset {
  std::string codeset;                // nl_langinfo(CODESET); empty when there is no locale
  bool one_byte_per_character = true; // MB_CUR_MAX is 1
  /// The character of each byte 80h-FFh as a Unicode code point, 0 where the set has none.
  std::array<char32_t, 128> high_half{};
};

struct terminal_charset {
  bool utf8 = true; // UTF-8: the glyphs of cp437_glyph, keys decoded as UTF-8
  /// For a set of one byte per character: the bytes sent for each code page 437 byte, "?"
  /// where the set lacks the glyph.
  std::array<std::string, 256> glyph_of;
  /// The code page 437 byte of each key byte 80h-FFh, 0 where code page 437 lacks it.
  std::array<uint8_t, 128> byte_of_high{};
};

/// The terminal's character set for a locale's. UTF-8 for UTF-8 itself, for the C locale's
/// ASCII (a terminal whose user set no locale is most likely UTF-8, and ASCII could not show
/// the banner at all), for no locale at all and for a set that takes more than one byte per
/// character. A set of one byte per character keeps ASCII as it is.
terminal_charset make_terminal_charset(const locale_charset &set);
/// The character set of the locale that the environment asks for (LC_ALL, LC_CTYPE, LANG); the
/// program's own locale is left as it was.
locale_charset environment_charset();
/// What the terminal is sent for a code page 437 byte's glyph.
std::string_view terminal_glyph(const terminal_charset &charset, uint8_t byte);
/// The character set of the terminal the console is on: the environment's, made once.
const terminal_charset &current_terminal_charset();
