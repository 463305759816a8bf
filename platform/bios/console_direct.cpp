// The console of a program that never took the screen over (the interpreter, the SAP tool, and
// the converter before it starts its console): what it writes goes straight to the terminal,
// as the teletype would show it. CR, LF, BS and BEL act; every other byte, control bytes
// included, is its glyph in the terminal's character set, never a terminal command. The shared
// cursor follows what the terminal does with it.

#include "platform/bios/console_direct.h"

#include <termios.h>

#include <algorithm>
#include <string>

#include "platform/bios/console_sharing.h"
#include "platform/bios/terminal_charset.h"
#include "platform/bios/terminal_output.h"
#include "platform/bios/terminal_size.h"

namespace {

terminal_shape shape_of(int descriptor) {
  terminal_shape shape;
  if (std::optional<screen_position> size = terminal_window_size(descriptor)) {
    shape.rows = size->row;
    shape.columns = size->column;
  }
  termios modes{};
  if (tcgetattr(descriptor, &modes) == 0)
    shape.line_feed_returns = (modes.c_oflag & OPOST) != 0 && (modes.c_oflag & ONLCR) != 0;
  return shape;
}

} // namespace

void console_write_direct(int descriptor, std::span<const uint8_t> bytes) {
  const terminal_charset &charset = current_terminal_charset();
  std::optional<direct_cursor> cursor = console_share_cursor();
  terminal_shape shape;
  if (cursor) {
    shape = shape_of(descriptor);
    console_share_writing();
  }
  std::string text;
  for (uint8_t byte : bytes) {
    if (byte == 0x0D || byte == 0x0A || byte == 0x08 || byte == 0x07)
      text += static_cast<char>(byte);
    else
      text += terminal_glyph(charset, byte);
    if (cursor) follow_terminal_byte(*cursor, shape, byte);
  }
  terminal_write(descriptor, text.data(), text.size());
  if (cursor) console_share_wrote(*cursor);
}

void follow_terminal_byte(direct_cursor &at, const terminal_shape &shape, uint8_t byte) {
  auto next_row = [&] { at.row = std::min(at.row + 1, shape.rows - 1); };
  switch (byte) {
  case 0x0D:
    at.column = 0;
    at.wrap_pending = false;
    break;
  case 0x0A:
    next_row();
    if (shape.line_feed_returns) at.column = 0;
    at.wrap_pending = false;
    break;
  case 0x08:
    if (at.column > 0) --at.column; // from a full row's pending wrap too, as terminals do
    at.wrap_pending = false;
    break;
  case 0x07:
    break;
  default:
    if (at.wrap_pending) {
      next_row();
      at.column = 0;
      at.wrap_pending = false;
    }
    if (at.column + 1 < shape.columns)
      ++at.column;
    else
      at.wrap_pending = true;
  }
}
