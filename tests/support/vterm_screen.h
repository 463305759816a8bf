#pragma once
// A terminal emulator for tests (libvterm): bytes in, screen rows and cursor out.

#include <cstdint>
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
  /// Per screen row and per history row: the row's line goes on in the next row, as a
  /// rewrapping terminal (tmux) marks the rows it split; kept through scrolls, dropped when
  /// the row is written again.
  std::vector<uint8_t> wraps;
  std::vector<uint8_t> scrollback_wraps;
  /// Where a one-row screen's bytes stand in an escape sequence, across feeds.
  enum class parse { text, escape, designation, control, string } one_row_parse = parse::text;
  std::string one_row_parameter;
  /// The end of the program's bytes that began an escape sequence or a character and did not
  /// finish it: held until the rest comes, so the terminal's own drawing on a resize meets its
  /// parser between sequences, as a real terminal's redraw never goes through that parser.
  std::string unfinished;
};

struct vterm_cursor {
  int row;
  int column;
};

/// A terminal of this size, blank, cursor at the top left, answering in UTF-8.
std::unique_ptr<vterm_screen> make_vterm_screen(int rows, int columns);
/// Feed bytes that a program wrote to the terminal. A one-row screen keeps its history too (the
/// rows that its line feeds, IND, NEL, SU and wraps scroll away). An unfinished sequence at the
/// end waits for the next feed.
void feed_vterm(vterm_screen &screen, std::string_view bytes);
/// Draw as the terminal itself does on a resize: straight onto the screen, whatever sequence the
/// program's bytes were in the middle of.
void draw_vterm_own(vterm_screen &screen, std::string_view bytes);
/// Take what the terminal has answered since the last call.
std::string take_vterm_replies(vterm_screen &screen);
/// A row as UTF-8 text, trailing blanks removed (empty cells count as blanks).
std::string vterm_row(const vterm_screen &screen, int row);
/// The cursor, counted from 0.
vterm_cursor vterm_cursor_position(const vterm_screen &screen);

/// Resize as a terminal that rewraps does (tmux): a width change joins the rows it split before
/// and splits every line longer than the new width, the cursor staying on its character; the
/// screen then shows the last rows. A height change alone drops blank rows below the cursor, then
/// moves top rows into the history, on the way down, and takes rows back from the history on
/// the way up. The scrolling region is reset.
void resize_vterm_rewrapping(vterm_screen &screen, int rows, int columns);
