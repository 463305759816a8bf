#pragma once
// What a key means to the line editor.

#include <cstdint>

#include "platform/bios.h"

enum class edit_action {
  text,              // the key's character goes into the line
  enter,             // accept the line
  backspace,         // delete left of the cursor (under it at the start)
  delete_char,       // delete under the cursor
  left,              // one character left
  right,             // one character right, a blank at the end
  home,              // to the start
  end,               // to the end
  word_left,         // to the start of the word before the cursor
  word_right,        // to the start of the next word
  erase_to_end,      // erase from the cursor to the end
  erase_line,        // erase the whole line
  toggle_insert,     // insert mode on or off
  tab,               // blanks up to the next multiple of 8
  end_insert,        // insert mode off, nothing else
  toggle_key_labels, // the function-key label line on or off
  break_run,         // Ctrl-C, Ctrl-Break
  beep,              // a key with no meaning here: a beep
  ignore,            // F1-F12 and unknown extended keys: nothing at all
};

/// The action of a BIOS key (scan code and character, as INT 16h gives it).
edit_action edit_action_of_key(bios_key key);
/// True for the bytes that the word keys take as part of a word: 0-9, A-Z, a-z.
bool is_word_byte(uint8_t byte);
