/*
 * Converts between code page 437 bytes and UTF-8, for single characters and whole texts; each
 * lookup of a byte ends in one binary search of the table sorted by code point.
 */
#include "platform/bios/cp437.h"

std::optional<uint8_t> cp437_byte_of_code_point(char32_t code_point) {
  const auto found = std::lower_bound(
      cp437_from_unicode.begin(), cp437_from_unicode.end(), code_point,
      [](cp437_character entry, char32_t wanted) { return entry.code_point < wanted; });
  // The search stops at the first of equal entries, so U+0020 gives 20h and not 00h.
  if (found == cp437_from_unicode.end() || found->code_point != code_point) return std::nullopt;
  return found->byte;
}

std::optional<uint8_t> cp437_byte_of(std::string_view utf8_character) {
  const std::optional<char32_t> code_point = utf8_code_point(utf8_character);
  return code_point ? cp437_byte_of_code_point(*code_point) : std::nullopt;
}

std::string cp437_to_utf8_text(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    // Where char is signed, C7h would be negative and pass for ASCII without this cast.
    auto b = static_cast<uint8_t>(c);
    if (b < 0x80)
      text += c;
    else
      text += cp437_glyph(b);
  }
  return text;
}

std::optional<std::string> utf8_text_to_cp437(std::string_view utf8) {
  std::string bytes;
  size_t at = 0;
  while (at < utf8.size()) {
    size_t length = utf8_sequence_length(static_cast<uint8_t>(utf8[at]));
    if (length == 0 || at + length > utf8.size()) return std::nullopt;
    if (length == 1) {
      bytes += utf8[at];
    } else {
      auto byte = cp437_byte_of(utf8.substr(at, length));
      // "§" is found as 15h, but the opposite conversion leaves 15h unchanged, so accepting it
      // would break the round trip.
      if (!byte || *byte < 0x80) return std::nullopt;
      bytes += static_cast<char>(*byte);
    }
    at += length;
  }
  return bytes;
}
