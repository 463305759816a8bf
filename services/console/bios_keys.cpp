// Classifying BIOS keys.

#include "services/console/bios_keys.h"

bool key_is_extended(bios_key key) {
  uint8_t character = key_character(key);
  return character == 0x00 || (character == 0xE0 && key_scan(key) != 0);
}

bool key_is_alt_letter(uint8_t scan) {
  return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
         (scan >= 0x2C && scan <= 0x32);
}

// Scan codes that function 00h gives with character 00h: Ctrl-2, Shift-Tab, the Alt letters,
// F1-F10, the cursor block, Shift/Ctrl/Alt-F1..F10, Ctrl-PrtSc, the Ctrl cursor keys, Alt-1..=,
// Ctrl-PgUp, and F11/F12 with their shifts (85h-8Ch, which later BIOSes give through 00h too).
bool key_is_standard_extended(uint8_t scan) {
  if (scan == scan_code::ctrl_2 || scan == scan_code::shift_tab || key_is_alt_letter(scan))
    return true;
  if (scan >= scan_code::f1 && scan <= scan_code::f10) return true;
  switch (scan) {
  case scan_code::home:
  case scan_code::up:
  case scan_code::page_up:
  case scan_code::left:
  case scan_code::right:
  case scan_code::end:
  case scan_code::down:
  case scan_code::page_down:
  case scan_code::insert:
  case scan_code::del:
    return true;
  default:
    break;
  }
  return scan >= scan_code::shift_f1 && scan <= scan_code::alt_f12;
}
