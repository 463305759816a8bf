#pragma once
// Terminal bytes to BIOS keys. Pure: no I/O, no clock; the caller says whether more bytes may
// still follow, which is how a lone Esc is told from the start of an escape sequence.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/bios.h"

/// What the terminal's keyboard sends that this decoding must know.
struct key_decoding_options {
  /// The byte the Backspace key sends (the terminal's erase character, 7Fh or 08h); the other
  /// of the two is Ctrl-Backspace.
  uint8_t erase_byte = 0x7F;
};

/// One step of decoding: `length` bytes taken from the front (0 = an incomplete sequence that
/// needs more bytes), and the key they stand for, none when they were swallowed.
struct decoded_key {
  size_t length = 0;
  std::optional<bios_key> key;
};

/// Decode the key at the front of `bytes`. With `more_may_follow` set, an incomplete escape or
/// UTF-8 sequence gives length 0; clear, it is settled now (ESC alone is the Esc key).
decoded_key decode_key(std::span<const uint8_t> bytes, bool more_may_follow,
                       const key_decoding_options &options = {});
