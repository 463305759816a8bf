#pragma once
// The terminal's character set, from the user's locale name: what the terminal is sent for each
// code page 437 glyph, and which code page 437 byte each key byte it sends stands for.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct terminal_charset {
  bool utf8 = true; // UTF-8: the glyphs of cp437_glyph, keys decoded as UTF-8
  /// For any other set: the bytes sent for each code page 437 byte, "?" where the set lacks the
  /// glyph.
  std::array<std::string, 256> glyph_of;
  /// The code page 437 byte of each key byte 80h-FFh, 0 where code page 437 or the set lacks it.
  std::array<uint8_t, 128> byte_of_high{};
};

/// The terminal's character set for a codeset (any spelling: "ISO-8859-1", "iso88591"). UTF-8
/// for UTF-8 itself, for no codeset and for ASCII (a terminal whose user set no locale is most
/// likely UTF-8, and ASCII could not show the banner at all). A set with a table of
/// eight_bit_sets gets its own bytes; any other keeps ASCII and shows "?" for every other glyph
/// and takes no key byte 80h-FFh.
terminal_charset make_terminal_charset(std::string_view codeset);
/// What the terminal is sent for a code page 437 byte's glyph.
std::string_view terminal_glyph(const terminal_charset &charset, uint8_t byte);
/// The character set of the terminal the console is on: the environment locale's, made once.
const terminal_charset &current_terminal_charset();
