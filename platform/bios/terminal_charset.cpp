#include "platform/bios/terminal_charset.h"

#include "platform/bios/cp437.h"
#include "platform/bios/eight_bit_sets.h"
#include "platform/bios/locale_codeset.h"

namespace {

bool is_utf8_or_ascii(std::string_view codeset) {
  return codeset.empty() || codeset == "utf8" || codeset == "ansix341968" || codeset == "ascii" ||
         codeset == "usascii" || codeset == "iso646" || codeset == "iso646us";
}

// The byte of a set that is this code point, if the set has it; a set without a table has
// ASCII alone. A table entry is a code point of the basic plane, never a surrogate, so it widens
// to char32_t as it is.
std::optional<uint8_t> set_byte_of(const eight_bit_set *set, char32_t code_point) {
  if (code_point < 0x80) return static_cast<uint8_t>(code_point);
  if (set == nullptr) return std::nullopt;
  for (size_t at = 0; at < set->high_half.size(); ++at)
    if (static_cast<char32_t>(set->high_half[at]) == code_point)
      return static_cast<uint8_t>(0x80 + at);
  return std::nullopt;
}

} // namespace

terminal_charset make_terminal_charset(std::string_view codeset) {
  terminal_charset charset;
  const std::string normal = normalise_codeset(codeset);
  if (is_utf8_or_ascii(normal)) return charset;
  const eight_bit_set *set = find_eight_bit_set(normal);
  for (const cp437_character &character : cp437_from_unicode) {
    const std::optional<uint8_t> byte = set_byte_of(set, character.code_point);
    charset.glyph_of[character.byte] = byte ? std::string(1, static_cast<char>(*byte)) : "?";
  }
  if (set != nullptr) {
    for (size_t at = 0; at < set->high_half.size(); ++at) {
      const auto code_point = static_cast<char32_t>(set->high_half[at]);
      const std::optional<uint8_t> cp437 =
          code_point != 0 ? cp437_byte_of_code_point(code_point) : std::nullopt;
      charset.byte_of_high[at] = cp437.value_or(0);
    }
  }
  charset.utf8 = false;
  return charset;
}

std::string_view terminal_glyph(const terminal_charset &charset, uint8_t byte) {
  return charset.utf8 ? cp437_glyph(byte) : charset.glyph_of[byte];
}

const terminal_charset &current_terminal_charset() {
  static const terminal_charset environment =
      make_terminal_charset(codeset_of_locale(environment_locale_name()));
  return environment;
}
