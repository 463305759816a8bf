/*
 * Builds the tables that translate between code page 437 and the character set of the user's
 * locale. environment_charset asks the C library what each high byte means, make_terminal_charset
 * turns the answer into one table for output and one for keys, and current_terminal_charset keeps
 * the result of its first call for the rest of the run.
 */
#include "platform/console/terminal_charset.h"

#include <langinfo.h>
#include <locale.h>

#include <cwchar>

#include "platform/console/cp437.h"

namespace {

bool is_utf8_or_ascii(std::string_view codeset) {
  return codeset == "UTF-8" || codeset == "utf8" || codeset == "UTF8" ||
         codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "646" || codeset.empty();
}

// The byte of a one-byte set that is this code point, if the set has it.
std::optional<uint8_t> set_byte_of(const locale_charset &set, char32_t code_point) {
  if (code_point < 0x80) return static_cast<uint8_t>(code_point);
  // Index 0 stands for byte 80h, so a match at index 5 gives 85h. Empty entries hold 0 and cannot
  // match, since code points below 80h have already returned.
  for (size_t at = 0; at < set.high_half.size(); ++at)
    if (set.high_half[at] == code_point) return static_cast<uint8_t>(0x80 + at);
  return std::nullopt;
}

} // namespace

terminal_charset make_terminal_charset(const locale_charset &set) {
  terminal_charset charset;
  if (is_utf8_or_ascii(set.codeset) || !set.one_byte_per_character) return charset;
  for (const cp437_character &character : cp437_from_unicode) {
    const std::optional<uint8_t> byte = set_byte_of(set, character.code_point);
    charset.glyph_of[character.byte] = byte ? std::string(1, static_cast<char>(*byte)) : "?";
  }
  for (size_t at = 0; at < set.high_half.size(); ++at) {
    const char32_t code_point = set.high_half[at];
    const std::optional<uint8_t> cp437 =
        code_point != 0 ? cp437_byte_of_code_point(code_point) : std::nullopt;
    charset.byte_of_high[at] = cp437.value_or(0);
  }
  charset.utf8 = false;
  return charset;
}

// The environment's locale is made for this thread alone while it is asked, so the program's
// own locale never changes.
locale_charset environment_charset() {
  locale_charset set;
  const locale_t environment = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (environment == static_cast<locale_t>(nullptr)) return set;
  const locale_t before = uselocale(environment);
  set.codeset = nl_langinfo(CODESET);
  set.one_byte_per_character = MB_CUR_MAX == 1;
  for (size_t at = 0; at < set.high_half.size(); ++at) {
    const char byte = static_cast<char>(0x80 + at);
    // A fresh state for each byte, so a failed conversion cannot affect the next; a byte that
    // fails keeps its 0.
    std::mbstate_t state{};
    wchar_t character = 0;
    if (std::mbrtowc(&character, &byte, 1, &state) == 1)
      set.high_half[at] = static_cast<char32_t>(character);
  }
  // The thread must leave the locale before it is freed, as freeing one in use is undefined.
  uselocale(before);
  freelocale(environment);
  return set;
}

std::string_view terminal_glyph(const terminal_charset &charset, uint8_t byte) {
  return charset.utf8 ? cp437_glyph(byte) : charset.glyph_of[byte];
}

const terminal_charset &current_terminal_charset() {
  static const terminal_charset environment = make_terminal_charset(environment_charset());
  return environment;
}
