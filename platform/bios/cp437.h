#pragma once
// Code page 437, the character set of the DOS screen and of DOS names, and UTF-8: two tables
// made at compile time, the one source of the glyphs for the whole platform (no character set
// modules are needed at run time).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The UTF-8 glyph that the display shows for each byte. 80h-FFh are the Unicode mapping of
/// code page 437; 01h-1Fh and 7Fh are the screen's pictures (01h is "☺", 7Fh is "⌂"), not the
/// control characters of that mapping; 00h shows as a blank.
inline constexpr std::array<std::string_view, 256> cp437_to_utf8 = {
    " ", "☺", "☻",  "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀",  "♪", "♫", "☼",      // 00h
    "►", "◄", "↕",  "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟",  "↔", "▲", "▼",      // 10h
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",",  "-", ".", "/",      // 20h
    "0", "1", "2",  "3", "4", "5", "6", "7", "8", "9", ":", ";", "<",  "=", ">", "?",      // 30h
    "@", "A", "B",  "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",  "M", "N", "O",      // 40h
    "P", "Q", "R",  "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",      // 50h
    "`", "a", "b",  "c", "d", "e", "f", "g", "h", "i", "j", "k", "l",  "m", "n", "o",      // 60h
    "p", "q", "r",  "s", "t", "u", "v", "w", "x", "y", "z", "{", "|",  "}", "~", "⌂",      // 70h
    "Ç", "ü", "é",  "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î",  "ì", "Ä", "Å",      // 80h
    "É", "æ", "Æ",  "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£",  "¥", "₧", "ƒ",      // 90h
    "á", "í", "ó",  "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼",  "¡", "«", "»",      // A0h
    "░", "▒", "▓",  "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝",  "╜", "╛", "┐",      // B0h
    "└", "┴", "┬",  "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠",  "═", "╬", "╧",      // C0h
    "╨", "╤", "╥",  "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄",  "▌", "▐", "▀",      // D0h
    "α", "ß", "Γ",  "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞",  "φ", "ε", "∩",      // E0h
    "≡", "±", "≥",  "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ",  "²", "■", "\u00A0", // F0h
};

/// One character of the table above as a Unicode code point.
struct cp437_character {
  char32_t code_point;
  uint8_t byte;
};

/// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte that cannot start one.
constexpr size_t utf8_sequence_length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

/// The code point of one whole UTF-8 character, nothing when `utf8` is anything else (several
/// characters, a broken or overlong sequence).
constexpr std::optional<char32_t> utf8_code_point(std::string_view utf8) {
  if (utf8.empty()) return std::nullopt;
  const auto lead = static_cast<uint8_t>(utf8[0]);
  const size_t length = utf8_sequence_length(lead);
  if (length == 0 || utf8.size() != length) return std::nullopt;
  if (length == 1) return lead;
  char32_t code_point = lead & (0x7F >> length);
  for (size_t at = 1; at < length; ++at) {
    const auto next = static_cast<uint8_t>(utf8[at]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < shortest[length] || code_point > 0x10FFFF) return std::nullopt;
  return code_point;
}

/// The way back: every byte of `cp437_to_utf8` by its glyph's code point, in code point order.
/// 00h and 20h both show a blank; 20h comes first, as typing a blank means 20h.
inline constexpr std::array<cp437_character, 256> cp437_from_unicode = [] {
  std::array<cp437_character, 256> table{};
  for (size_t byte = 0; byte < 256; ++byte)
    table[byte] = {*utf8_code_point(cp437_to_utf8[byte]), static_cast<uint8_t>(byte)};
  std::sort(table.begin(), table.end(), [](cp437_character a, cp437_character b) {
    return a.code_point != b.code_point ? a.code_point < b.code_point : a.byte > b.byte;
  });
  return table;
}();

/// The glyph of a byte, as `cp437_to_utf8` has it.
constexpr std::string_view cp437_glyph(uint8_t byte) { return cp437_to_utf8[byte]; }
/// The byte whose glyph is this code point, if code page 437 holds it.
std::optional<uint8_t> cp437_byte_of_code_point(char32_t code_point);
/// The byte whose glyph is this one UTF-8 character, if code page 437 holds it.
std::optional<uint8_t> cp437_byte_of(std::string_view utf8_character);
/// Bytes 80h-FFh as UTF-8 and everything below unchanged: for host names, which must keep
/// ASCII as it is.
std::string cp437_to_utf8_text(std::string_view bytes);
/// The inverse of `cp437_to_utf8_text`; nothing when a character has no code page 437 byte
/// or the text is not valid UTF-8.
std::optional<std::string> utf8_text_to_cp437(std::string_view utf8);
