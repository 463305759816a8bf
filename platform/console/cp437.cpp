#include "platform/console/cp437.h"

#include <array>
#include <map>

namespace {

// The Unicode mapping of code page 437 gives 01h-1Fh and 7Fh as control characters; the screen
// shows these pictures.
constexpr std::array<std::string_view, 32> low_glyphs = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
constexpr std::string_view delete_glyph = "⌂";

// Bytes 80h-FFh as the IBM PC shows them (the Unicode mapping of code page 437), kept here
// rather than asked of iconv, so that the programs need no character set modules at run time.
constexpr std::array<std::string_view, 128> high_glyphs = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
};

struct glyph_tables {
  std::array<std::string, 256> glyph_of;
  std::map<std::string, uint8_t, std::less<>> byte_of;
};

glyph_tables build_tables() {
  glyph_tables tables;
  for (int byte = 0; byte < 256; ++byte) {
    auto b = static_cast<uint8_t>(byte);
    if (b < 0x20)
      tables.glyph_of[b] = std::string(low_glyphs[b]);
    else if (b == 0x7F)
      tables.glyph_of[b] = std::string(delete_glyph);
    else if (b < 0x80)
      tables.glyph_of[b] = std::string(1, static_cast<char>(b));
    else
      tables.glyph_of[b] = std::string(high_glyphs[b - 0x80]);
  }
  // 00h and 20h both show a blank; typing a blank means 20h.
  for (int byte = 255; byte >= 1; --byte)
    tables.byte_of[tables.glyph_of[static_cast<size_t>(byte)]] = static_cast<uint8_t>(byte);
  return tables;
}

const glyph_tables &tables() {
  static const glyph_tables built = build_tables();
  return built;
}

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte that cannot start one.
size_t utf8_length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

} // namespace

const std::string &cp437_glyph(uint8_t byte) { return tables().glyph_of[byte]; }

std::optional<uint8_t> cp437_byte_of(std::string_view utf8_character) {
  const auto &byte_of = tables().byte_of;
  auto found = byte_of.find(utf8_character);
  if (found == byte_of.end()) return std::nullopt;
  return found->second;
}

std::string cp437_to_utf8_text(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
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
    size_t length = utf8_length(static_cast<uint8_t>(utf8[at]));
    if (length == 0 || at + length > utf8.size()) return std::nullopt;
    if (length == 1) {
      bytes += utf8[at];
    } else {
      auto byte = cp437_byte_of(utf8.substr(at, length));
      if (!byte || *byte < 0x80) return std::nullopt;
      bytes += static_cast<char>(*byte);
    }
    at += length;
  }
  return bytes;
}
