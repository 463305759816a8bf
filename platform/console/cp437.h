#pragma once
// Code page 437, the character set of the DOS screen and of DOS names, and UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The UTF-8 glyph that the display shows for a byte. Bytes 01h-1Fh and 7Fh are the screen's
/// pictures (01h is "☺", 7Fh is "⌂"), not control characters; 00h shows as a blank.
const std::string &cp437_glyph(uint8_t byte);
/// The byte whose glyph is this one UTF-8 character, if code page 437 holds it.
std::optional<uint8_t> cp437_byte_of(std::string_view utf8_character);
/// Bytes 80h-FFh as UTF-8 and everything below unchanged: for host names, which must keep
/// ASCII as it is.
std::string cp437_to_utf8_text(std::string_view bytes);
/// The inverse of `cp437_to_utf8_text`; nothing when a character has no code page 437 byte
/// or the text is not valid UTF-8.
std::optional<std::string> utf8_text_to_cp437(std::string_view utf8);
