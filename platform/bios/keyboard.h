#pragma once
// The BIOS keyboard (INT 16h): a buffer of keys, fed from the terminal in raw mode or by a test.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/bios/bios_records.h"

struct terminal_charset;

/// 00h/10h: wait for the next key and take it out of the buffer.
bios_key bios_read_key();
/// 01h/11h: the next key if one waits, left in the buffer.
std::optional<bios_key> bios_peek_key();
/// Empty the keyboard buffer (what DOS function 0Ch does first).
void bios_flush_keyboard();

// --- Inside the platform layer: the keyboard on a terminal -------------------------------------

/// Keys put into the BIOS buffer, as typed: decoded from the terminal, or pushed by a test.
void keyboard_push_keys(std::span<const bios_key> keys);
/// Read keys from this terminal descriptor from now on (-1: from none, the buffer alone).
void keyboard_attach(int descriptor);
/// Bytes read from the terminal that belong to the keyboard (typed while the terminal code
/// waited for an answer of its own).
void keyboard_take_terminal_bytes(std::span<const uint8_t> bytes);
/// Answers to cursor requests still due: a terminal that answered after the wait for them
/// ended sends them among the keys, where they are dropped, not read as keys (the plain report
/// is also what Shift-, Ctrl- and Alt-F3 send). Expected for a few seconds at most, for a
/// terminal that never answers.
void keyboard_expect_late_answers(int count);
int keyboard_late_answers();
/// The byte that the terminal's Backspace key sends (its erase character).
void keyboard_set_erase_byte(uint8_t byte);
/// Decode keys in the terminal's character set.
void keyboard_set_charset(const terminal_charset &charset);
