#include "tests/support/vterm_screen.h"

#include <cstdint>
#include <vterm.h>

namespace {

void collect_reply(const char *bytes, size_t length, void *user) {
  static_cast<vterm_screen *>(user)->replies.append(bytes, length);
}

int note_property(VTermProp property, VTermValue *value, void *user) {
  auto *screen = static_cast<vterm_screen *>(user);
  if (property == VTERM_PROP_CURSORVISIBLE) screen->cursor_visible = value->boolean != 0;
  if (property == VTERM_PROP_CURSORSHAPE) screen->cursor_shape = value->number;
  if (property == VTERM_PROP_CURSORBLINK) screen->cursor_blinking = value->boolean != 0;
  return 1;
}

int note_bell(void *user) {
  ++static_cast<vterm_screen *>(user)->bells;
  return 1;
}

const VTermScreenCallbacks callbacks = [] {
  VTermScreenCallbacks c{};
  c.settermprop = note_property;
  c.bell = note_bell;
  return c;
}();

void append_utf8(std::string &text, uint32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

} // namespace

std::unique_ptr<vterm_screen> make_vterm_screen(int rows, int columns) {
  auto screen = std::make_unique<vterm_screen>();
  screen->terminal = {vterm_new(rows, columns), vterm_free};
  VTerm *vt = screen->terminal.get();
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(vt, collect_reply, screen.get());
  VTermScreen *vs = vterm_obtain_screen(vt);
  vterm_screen_set_callbacks(vs, &callbacks, screen.get());
  vterm_screen_reset(vs, 1);
  return screen;
}

void feed_vterm(vterm_screen &screen, std::string_view bytes) {
  vterm_input_write(screen.terminal.get(), bytes.data(), bytes.size());
  vterm_screen_flush_damage(vterm_obtain_screen(screen.terminal.get()));
}

std::string take_vterm_replies(vterm_screen &screen) {
  std::string replies;
  replies.swap(screen.replies);
  return replies;
}

std::string vterm_row(const vterm_screen &screen, int row) {
  VTerm *vt = screen.terminal.get();
  int rows = 0;
  int columns = 0;
  vterm_get_size(vt, &rows, &columns);
  VTermScreen *vs = vterm_obtain_screen(vt);
  std::string text;
  size_t kept = 0;
  for (int column = 0; column < columns; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vs, VTermPos{row, column}, &cell);
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
      append_utf8(text, cell.chars[i]);
    if (cell.chars[0] != ' ') kept = text.size();
  }
  text.resize(kept);
  return text;
}

vterm_cursor vterm_cursor_position(const vterm_screen &screen) {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(screen.terminal.get()), &position);
  return {position.row, position.col};
}
