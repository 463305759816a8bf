#include "platform/console/terminal_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <optional>
#include <string>

#include "platform/console/cp437.h"

namespace {

struct charset_choice {
  terminal_charset charset;
  bool chosen = false;
};

charset_choice current;

bool is_utf8_or_ascii(std::string_view codeset) {
  return codeset == "UTF-8" || codeset == "utf8" || codeset == "UTF8" ||
         codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "646" || codeset.empty();
}

// One character through iconv; nothing when the set has no such character.
std::optional<std::string> convert(iconv_t converter, std::string_view in_text) {
  std::string in(in_text);
  char out[16];
  char *in_at = in.data();
  char *out_at = out;
  size_t in_left = in.size();
  size_t out_left = sizeof out;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) ||
      in_left != 0)
    return std::nullopt;
  return std::string(out, static_cast<size_t>(out_at - out));
}

} // namespace

terminal_charset make_terminal_charset(std::string_view codeset) {
  terminal_charset charset;
  if (is_utf8_or_ascii(codeset)) return charset;
  const std::string name(codeset);
  iconv_t to_terminal = iconv_open(name.c_str(), "UTF-8");
  iconv_t from_terminal = iconv_open("UTF-8", name.c_str());
  const auto failed = reinterpret_cast<iconv_t>(-1);
  bool usable = to_terminal != failed && from_terminal != failed;
  for (int byte = 0; usable && byte < 256; ++byte) {
    const auto b = static_cast<uint8_t>(byte);
    std::optional<std::string> glyph = convert(to_terminal, cp437_glyph(b));
    if (glyph && glyph->size() > 1) usable = false; // not a set of one byte per character
    charset.glyph_of[b] = glyph ? *glyph : "?";
  }
  for (int byte = 0x80; usable && byte < 0x100; ++byte) {
    const char key = static_cast<char>(byte);
    std::optional<std::string> utf8 = convert(from_terminal, std::string_view(&key, 1));
    std::optional<uint8_t> cp437 = utf8 ? cp437_byte_of(*utf8) : std::nullopt;
    charset.byte_of_high[static_cast<size_t>(byte - 0x80)] = cp437.value_or(0);
  }
  if (to_terminal != failed) iconv_close(to_terminal);
  if (from_terminal != failed) iconv_close(from_terminal);
  if (!usable) return terminal_charset{};
  charset.utf8 = false;
  return charset;
}

std::string environment_codeset() {
  const char *before = setlocale(LC_CTYPE, nullptr);
  const std::string saved = before != nullptr ? before : "C";
  std::string codeset;
  if (setlocale(LC_CTYPE, "") != nullptr) codeset = nl_langinfo(CODESET);
  setlocale(LC_CTYPE, saved.c_str());
  return codeset;
}

const std::string &terminal_glyph(const terminal_charset &charset, uint8_t byte) {
  return charset.utf8 ? cp437_glyph(byte) : charset.glyph_of[byte];
}

const terminal_charset &current_terminal_charset() {
  if (!current.chosen) set_terminal_charset(make_terminal_charset(environment_codeset()));
  return current.charset;
}

void set_terminal_charset(const terminal_charset &charset) {
  current.charset = charset;
  current.chosen = true;
}
