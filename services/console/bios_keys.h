#pragma once
// BIOS key codes as INT 16h gives them (scan code high, character low), and the scan codes of
// the keys that the console treats apart.

#include <cstdint>

#include "platform/bios.h"

namespace scan_code {
inline constexpr uint8_t ctrl_break = 0x00; // the whole key is 0000h
inline constexpr uint8_t ctrl_2 = 0x03;     // 0300h: the NUL character
inline constexpr uint8_t shift_tab = 0x0F;
inline constexpr uint8_t f1 = 0x3B;
inline constexpr uint8_t f10 = 0x44;
inline constexpr uint8_t home = 0x47;
inline constexpr uint8_t up = 0x48;
inline constexpr uint8_t page_up = 0x49;
inline constexpr uint8_t left = 0x4B;
inline constexpr uint8_t right = 0x4D;
inline constexpr uint8_t end = 0x4F;
inline constexpr uint8_t down = 0x50;
inline constexpr uint8_t page_down = 0x51;
inline constexpr uint8_t insert = 0x52;
inline constexpr uint8_t del = 0x53;
inline constexpr uint8_t shift_f1 = 0x54; // 54h-5Dh Shift-F1..F10, 5Eh-67h Ctrl-, 68h-71h Alt-
inline constexpr uint8_t alt_f10 = 0x71;
inline constexpr uint8_t ctrl_left = 0x73;
inline constexpr uint8_t ctrl_right = 0x74;
inline constexpr uint8_t ctrl_end = 0x75;
inline constexpr uint8_t ctrl_page_down = 0x76;
inline constexpr uint8_t ctrl_home = 0x77;
inline constexpr uint8_t f11 = 0x85;
inline constexpr uint8_t f12 = 0x86;
inline constexpr uint8_t shift_f11 = 0x87; // 87h-8Ch Shift-, Ctrl-, Alt-F11 and F12
inline constexpr uint8_t alt_f12 = 0x8C;
} // namespace scan_code

/// The character byte of a key (0, or E0h for a grey key, when it is an extended key).
inline uint8_t key_character(bios_key key) { return static_cast<uint8_t>(key & 0xFF); }
/// The scan code of a key.
inline uint8_t key_scan(bios_key key) { return static_cast<uint8_t>(key >> 8); }
/// True for a key that gives no character: the extended keys (character 00h, or E0h with a scan
/// code for the grey keys of the enhanced keyboard) and Ctrl-Break (0000h). E0h with scan code 0
/// is the character E0h typed as Alt with a keypad code.
bool key_is_extended(bios_key key);
/// True for an Alt-letter key (Alt-Q..P, Alt-A..L, Alt-Z..M).
bool key_is_alt_letter(uint8_t scan);
/// True for the extended keys that the standard keyboard gives too (function 00h); the keys only
/// the enhanced keyboard has (Ctrl-Up, Alt-Enter, Ctrl-Tab, ...) are unknown to the key wait.
bool key_is_standard_extended(uint8_t scan);
