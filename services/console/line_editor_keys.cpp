// The line editor's key table. Editing keys come either as extended keys (told apart by their
// scan code: Left is 4B00h) or as control characters (Ctrl-] is 1B1Dh, the byte 1Dh).

#include "services/console/line_editor_keys.h"

#include <array>

#include "services/console/bios_keys.h"

namespace {

using enum edit_action;

// Bytes 00h to 1Fh typed as characters. 00h never arrives as a character (it is an extended key).
constexpr std::array<edit_action, 32> control_actions = {
    ignore,            // 00h
    text,              // 01h Ctrl-A
    word_left,         // 02h Ctrl-B
    break_run,         // 03h Ctrl-C
    text,              // 04h Ctrl-D
    erase_to_end,      // 05h Ctrl-E
    word_right,        // 06h Ctrl-F
    beep,              // 07h Ctrl-G
    backspace,         // 08h Backspace, Ctrl-H
    tab,               // 09h Tab, Ctrl-I
    end_insert,        // 0Ah Ctrl-J
    home,              // 0Bh Ctrl-K
    beep,              // 0Ch Ctrl-L
    enter,             // 0Dh Enter, Ctrl-M
    end,               // 0Eh Ctrl-N
    text,              // 0Fh Ctrl-O
    text,              // 10h Ctrl-P
    text,              // 11h Ctrl-Q
    toggle_insert,     // 12h Ctrl-R
    text,              // 13h Ctrl-S
    toggle_key_labels, // 14h Ctrl-T
    erase_line,        // 15h Ctrl-U
    text,              // 16h Ctrl-V
    text,              // 17h Ctrl-W
    text,              // 18h Ctrl-X
    text,              // 19h Ctrl-Y
    text,              // 1Ah Ctrl-Z
    erase_line,        // 1Bh Esc, Ctrl-[
    right,             // 1Ch Ctrl-Backslash
    left,              // 1Dh Ctrl-]
    beep,              // 1Eh Ctrl-^
    beep,              // 1Fh Ctrl-_
};

edit_action extended_action(uint8_t scan) {
  switch (scan) {
  case scan_code::home:
    return home;
  case scan_code::left:
    return left;
  case scan_code::right:
    return right;
  case scan_code::end:
    return end;
  case scan_code::insert:
    return toggle_insert;
  case scan_code::del:
    return delete_char;
  case scan_code::ctrl_left:
    return word_left;
  case scan_code::ctrl_right:
    return word_right;
  case scan_code::ctrl_end:
    return erase_to_end;
  case scan_code::up:
  case scan_code::down:
  case scan_code::page_up:
  case scan_code::page_down:
  case scan_code::ctrl_home:
  case scan_code::ctrl_page_down:
  case scan_code::shift_tab:
  case scan_code::ctrl_2:
    return beep;
  default:
    break;
  }
  if (key_is_alt_letter(scan)) return beep;
  if ((scan >= scan_code::shift_f1 && scan <= scan_code::alt_f10) ||
      (scan >= scan_code::shift_f11 && scan <= scan_code::alt_f12))
    return beep;
  return ignore;
}

} // namespace

edit_action edit_action_of_key(bios_key key) {
  if (key == 0x0000) return break_run;
  if (key_is_extended(key)) return extended_action(key_scan(key));
  uint8_t character = key_character(key);
  if (character < control_actions.size()) return control_actions[character];
  return text;
}

bool is_word_byte(uint8_t byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z');
}
