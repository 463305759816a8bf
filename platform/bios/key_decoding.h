#pragma once
// Terminal bytes to BIOS keys. Pure: no I/O, no clock; the caller says whether more bytes may
// still follow, which is how a lone Esc is told from the start of an escape sequence.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/bios/bios_records.h"

/// What the terminal's keyboard sends that this decoding must know.
struct key_decoding_options {
  /// The byte the Backspace key sends (the terminal's erase character, 7Fh or 08h); the other
  /// of the two is Ctrl-Backspace.
  uint8_t erase_byte = 0x7F;
  /// A terminal whose character set has one byte per character (not UTF-8): the code page 437
  /// byte of each of its bytes 80h-FFh, 0 where code page 437 lacks the character. Null for
  /// UTF-8.
  const std::array<uint8_t, 128> *high_bytes = nullptr;
};

/// One step of decoding: `length` bytes taken from the front (0 = an incomplete sequence that
/// needs more bytes), and the key they stand for, none when they were swallowed.
struct decoded_key {
  size_t length = 0;
  std::optional<bios_key> key;
};

/// Decode the key at the front of `bytes`. With `more_may_follow` set, an incomplete escape or
/// UTF-8 sequence gives length 0; clear, it is settled now. ESC is the Esc key unless a key's
/// sequence of the table follows it, or a complete sequence with parameters (swallowed); any
/// other byte after it is a key of its own.
decoded_key decode_key(std::span<const uint8_t> bytes, bool more_may_follow,
                       const key_decoding_options &options = {});

/// An escape sequence that is one key, and the key.
struct key_sequence {
  std::string bytes;
  bios_key key;
};
/// The decoder's whole table of key sequences, each form once.
std::vector<key_sequence> known_key_sequences();
