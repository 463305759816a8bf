#pragma once
// A terminal emulator for tests (libvterm): bytes in, screen rows and cursor out.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;

struct vterm_screen {
  std::unique_ptr<VTerm, void (*)(VTerm *)> terminal{nullptr, nullptr};
  std::string replies; // what the terminal answered (cursor reports and the like)
  bool cursor_visible = true;
  int cursor_shape = 0; // VTERM_PROP_CURSORSHAPE_*: 1 block, 2 underline
  bool cursor_blinking = false;
  int bells = 0;
  /// The rows scrolled off the top into the terminal's history, oldest first, each as UTF-8
  /// without trailing blanks.
  std::vector<std::string> scrollback;
};

struct vterm_cursor {
  int row;
  int column;
};

/// A terminal of this size, blank, cursor at the top left, answering in UTF-8.
std::unique_ptr<vterm_screen> make_vterm_screen(int rows, int columns);
/// Feed bytes that a program wrote to the terminal.
void feed_vterm(vterm_screen &screen, std::string_view bytes);
/// Take what the terminal has answered since the last call.
std::string take_vterm_replies(vterm_screen &screen);
/// A row as UTF-8 text, trailing blanks removed (empty cells count as blanks).
std::string vterm_row(const vterm_screen &screen, int row);
/// The cursor, counted from 0.
vterm_cursor vterm_cursor_position(const vterm_screen &screen);
