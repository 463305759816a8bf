/*
 * Drives a libvterm terminal and keeps beside it the things a test asks about: replies, bells,
 * cursor look, history rows and wrap marks. Bytes enter through feed_vterm, which holds back an
 * unfinished tail and hands the rest to draw_vterm_own; that writes straight to libvterm, or
 * through feed_one_row when there is only one row. While libvterm parses, it calls back into the
 * same vterm_screen, so history and marks change during the write. A mark becomes 1 only in
 * resize_vterm_rewrapping, which reads all rows, lays them out anew and redraws them; scrolls
 * carry marks along and damage clears them.
 */
#include "tests/support/vterm_screen.h"

#include <cstdint>
#include <vterm.h>

#include <algorithm>
#include <cstdlib>

namespace {

void collect_reply(const char *bytes, size_t length, void *user) {
  static_cast<vterm_screen *>(user)->replies.append(bytes, length);
}

// libvterm stores a new property value only when this returns non-zero, so 1 goes back for
// properties that are not recorded here too.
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

void append_utf8(std::string &text, uint32_t c);

template <typename Cell> std::string text_of_cells(const Cell *cells, int count) {
  std::string text;
  // The length of the text up to its last cell that is not blank. Blanks are appended as they
  // come, so inner ones survive, and the final resize cuts the trailing ones: the cells a, empty,
  // b, blank give "a b " with 3 kept, hence "a b".
  size_t kept = 0;
  for (int column = 0; column < count; ++column) {
    if (cells[column].chars[0] == 0) {
      text += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cells[column].chars[i] != 0; ++i)
      append_utf8(text, cells[column].chars[i]);
    if (cells[column].chars[0] != ' ') kept = text.size();
  }
  text.resize(kept);
  return text;
}

// The row leaves from the top of the screen, so its mark is the front one, read before move_rows
// shifts the marks. The marks are still empty while make_vterm_screen resets the terminal.
int push_line(int columns, const VTermScreenCell *cells, void *user) {
  auto *screen = static_cast<vterm_screen *>(user);
  screen->scrollback.push_back(text_of_cells(cells, columns));
  screen->scrollback_wraps.push_back(screen->wraps.empty() ? 0 : screen->wraps.front());
  return 1;
}

// A scroll moves the rows' marks with them; rows that come in are new lines.
int move_rows(VTermRect dest, VTermRect src, void *user) {
  auto *screen = static_cast<vterm_screen *>(user);
  if (dest.start_col != 0 || screen->wraps.empty()) return 1;
  // Source and destination overlap in a scroll, so marks are read from a copy; in place, a
  // downward move would carry one mark over several rows.
  std::vector<uint8_t> before = screen->wraps;
  const int rows = static_cast<int>(before.size());
  for (int row = std::max(src.start_row, 0); row < src.end_row && row < rows; ++row) {
    const int to = row + dest.start_row - src.start_row;
    if (to >= 0 && to < rows)
      screen->wraps[static_cast<size_t>(to)] = before[static_cast<size_t>(row)];
  }
  // Rows touched by the move but outside its destination are the ones that come in. Scrolling 24
  // rows up by one has source 1-23 and destination 0-22, so only row 23 loses its mark.
  const int moved_from = std::min(src.start_row, dest.start_row);
  const int moved_to = std::max(src.end_row, dest.end_row);
  for (int row = moved_from; row < moved_to; ++row) {
    const bool written = row >= dest.start_row && row < dest.end_row;
    if (!written && row >= 0 && row < rows) screen->wraps[static_cast<size_t>(row)] = 0;
  }
  // A return of 0 would make libvterm report the destination as damaged, and note_damage would
  // clear the marks just moved.
  return 1;
}

// A row written again is a line of its own: tmux forgets that a row was split when it is
// erased from its start or a line feed passes it, which every redraw of a row here does.
int note_damage(VTermRect rect, void *user) {
  auto *screen = static_cast<vterm_screen *>(user);
  for (int row = std::max(rect.start_row, 0);
       row < rect.end_row && row < static_cast<int>(screen->wraps.size()); ++row)
    screen->wraps[static_cast<size_t>(row)] = 0;
  return 1;
}

// libvterm keeps the pointer to this table rather than a copy, so it has to outlive every
// terminal. Members not set here stay null, and libvterm skips those.
const VTermScreenCallbacks callbacks = [] {
  VTermScreenCallbacks c{};
  c.settermprop = note_property;
  c.bell = note_bell;
  c.sb_pushline = push_line;
  c.moverect = move_rows;
  c.damage = note_damage;
  return c;
}();

// The lead byte carries the top bits and tells the length, each later byte carries six more: E9h
// gives C0h | 3 and 80h | 29h, the bytes C3h A9h.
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

// The callbacks hold the raw address of the vterm_screen, so it lives on the heap and must not be
// moved or copied to another place while the terminal exists.
std::unique_ptr<vterm_screen> make_vterm_screen(int rows, int columns) {
  auto screen = std::make_unique<vterm_screen>();
  screen->terminal = {vterm_new(rows, columns), vterm_free};
  VTerm *vt = screen->terminal.get();
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(vt, collect_reply, screen.get());
  VTermScreen *vs = vterm_obtain_screen(vt);
  vterm_screen_set_callbacks(vs, &callbacks, screen.get());
  // Reset comes after the callbacks are set, so that the cursor fields receive libvterm's starting
  // properties.
  vterm_screen_reset(vs, 1);
  // One mark per screen row is an invariant: resize_vterm_rewrapping indexes this by row without a
  // check.
  screen->wraps.assign(static_cast<size_t>(rows), 0);
  return screen;
}

namespace {

void write_bytes(vterm_screen &screen, std::string_view bytes) {
  vterm_input_write(screen.terminal.get(), bytes.data(), bytes.size());
  // Makes libvterm report any damage it still holds, so the marks are up to date when this
  // returns.
  vterm_screen_flush_damage(vterm_obtain_screen(screen.terminal.get()));
}

// libvterm erases a one-row screen on a scroll, where a terminal moves the row into its history:
// the bytes that scroll it are found here, and the row kept before they go in. They are a line
// feed (LF, VT, FF), IND, NEL, SU, and a glyph written while the cursor waits to wrap.
void feed_one_row(vterm_screen &screen, std::string_view bytes) {
  int rows = 0;
  int width = 0;
  vterm_get_size(screen.terminal.get(), &rows, &width);
  // Must run before the scrolling byte is written, while the row still has its text. After the
  // first scroll the row is blank, so a scroll by 3 keeps the text and then two empty rows.
  auto keep_row = [&](int times) {
    for (int n = 0; n < times; ++n) {
      screen.scrollback.push_back(n == 0 ? vterm_row(screen, 0) : std::string());
      screen.scrollback_wraps.push_back(0);
    }
  };
  std::string glyph; // a glyph's bytes, sent to the terminal whole
  for (size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    auto &state = screen.one_row_parse;
    if (state == vterm_screen::parse::text && byte >= 0x20 && byte != 0x7F) {
      glyph += static_cast<char>(byte);
      // A glyph is whole when the next byte is not a UTF-8 continuation byte: for C3h A9h the
      // first byte waits and the second sends both. The end of the input also counts as whole, so
      // no bytes stay behind in the local buffer.
      const bool whole =
          at + 1 == bytes.size() || (static_cast<unsigned char>(bytes[at + 1]) & 0xC0) != 0x80;
      if (!whole) continue;
      const std::string before = vterm_row(screen, 0);
      const int column_before = vterm_cursor_position(screen).column;
      write_bytes(screen, glyph);
      glyph.clear();
      // The glyph went to the next row: the cursor was waiting to wrap, and the row scrolled.
      if (column_before == width - 1 && vterm_cursor_position(screen).column < column_before) {
        screen.scrollback.push_back(before);
        screen.scrollback_wraps.push_back(0);
      }
      continue;
    }
    switch (state) {
    case vterm_screen::parse::text:
      if (byte == 0x1B) state = vterm_screen::parse::escape;
      if (byte >= 0x0A && byte <= 0x0C) keep_row(1);
      break;
    case vterm_screen::parse::escape:
      if (byte == '[') {
        state = vterm_screen::parse::control;
        screen.one_row_parameter.clear();
      } else if (byte == ']' || byte == 'P') {
        state = vterm_screen::parse::string;
      } else if (byte >= 0x20 && byte <= 0x2F) {
        // An intermediate byte, as in ESC ( B, is followed by one more byte, which must not be
        // taken for text.
        state = vterm_screen::parse::designation;
      } else {
        if (byte == 'D' || byte == 'E') keep_row(1);
        state = vterm_screen::parse::text;
      }
      break;
    case vterm_screen::parse::designation:
      state = vterm_screen::parse::text;
      break;
    case vterm_screen::parse::control:
      if (byte >= 0x40 && byte <= 0x7E) {
        if (byte == 'S') {
          const std::string &number = screen.one_row_parameter;
          // A missing or zero count means one line, as "CSI S" and "CSI 0 S" both scroll by 1.
          keep_row(number.empty() ? 1 : std::max(std::atoi(number.c_str()), 1));
        }
        state = vterm_screen::parse::text;
      } else {
        screen.one_row_parameter += static_cast<char>(byte);
      }
      break;
    case vterm_screen::parse::string:
      // A string ends at BEL or at the backslash of an ST; the ESC before that backslash is passed
      // over in this state.
      if (byte == 0x07 || byte == '\\') state = vterm_screen::parse::text;
      break;
    }
    // Everything but glyphs goes in one byte at a time, so each row is kept just ahead of the byte
    // that scrolls it.
    write_bytes(screen, bytes.substr(at, 1));
  }
}

// Where the unfinished end of `bytes` begins: an escape sequence without its final byte, or a
// UTF-8 character without all its bytes; the size when everything is finished.
size_t unfinished_from(std::string_view bytes) {
  // Only the last ESC is examined. For "ESC [ 1 2" its offset is returned, since no final byte
  // follows; with an H added the sequence is finished.
  const size_t escape = bytes.rfind('\x1b');
  if (escape != std::string_view::npos) {
    const std::string_view rest = bytes.substr(escape + 1);
    if (rest.empty()) return escape;
    const auto is_final = [](char c) { return c >= 0x40 && c <= 0x7E; };
    if (rest[0] == '[') {
      if (std::none_of(rest.begin() + 1, rest.end(), is_final)) return escape;
    } else if (rest[0] == ']' || rest[0] == 'P' || rest[0] == '_' || rest[0] == '^') {
      if (rest.find('\x07') == std::string_view::npos) return escape; // ST is an ESC of its own
    } else if (rest[0] >= 0x20 && rest[0] <= 0x2F) {
      if (std::none_of(rest.begin() + 1, rest.end(), [](char c) { return c >= 0x30; }))
        return escape;
    }
  }
  // A character's lead byte among the last three, with fewer bytes after it than it needs.
  for (size_t back = 1; back <= std::min<size_t>(3, bytes.size()); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    // With "a" E2h 82h, the lead byte is found at back = 2 and needs 3 bytes, so offset 1 is
    // returned. When E2h 82h ACh is complete, 3 is not greater than 3 and the size is returned.
    // Three continuation bytes in a row end the loop, which also yields the size.
    const size_t needs = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needs > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

} // namespace

void draw_vterm_own(vterm_screen &screen, std::string_view bytes) {
  int rows = 0;
  int columns = 0;
  vterm_get_size(screen.terminal.get(), &rows, &columns);
  // The size is asked for on each call, so a terminal resized to or from one row changes path by
  // itself.
  if (rows == 1)
    feed_one_row(screen, bytes);
  else
    write_bytes(screen, bytes);
}

void feed_vterm(vterm_screen &screen, std::string_view bytes) {
  // The held tail goes in front of the new bytes: "ESC [ 3" draws nothing, and a following "1m" is
  // then drawn as one whole sequence.
  std::string all = std::move(screen.unfinished) + std::string(bytes);
  const size_t end = unfinished_from(all);
  screen.unfinished = all.substr(end);
  draw_vterm_own(screen, std::string_view(all).substr(0, end));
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
  // The cells start zeroed, so one that libvterm does not fill reads as a blank.
  std::vector<VTermScreenCell> cells(static_cast<size_t>(columns));
  for (int column = 0; column < columns; ++column)
    vterm_screen_get_cell(vs, VTermPos{row, column}, &cells[static_cast<size_t>(column)]);
  return text_of_cells(cells.data(), columns);
}

vterm_cursor vterm_cursor_position(const vterm_screen &screen) {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(screen.terminal.get()), &position);
  return {position.row, position.col};
}

namespace {

// Rows joined through their marks into the line they were split from. The cursor's offset may lie
// past the end of the text, because rows come without trailing blanks.
struct logical_line {
  std::string text; // UTF-8
  bool has_cursor = false;
  size_t cursor_offset = 0; // in characters
};

size_t characters(const std::string &text) {
  size_t count = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// The byte offset of the character at `index`, the end when there are fewer.
size_t offset_of(const std::string &text, size_t index) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    // Continuation bytes are never a start: in "a", é, "b" the character at index 2 begins at byte
    // 3, as é takes two bytes.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (count == index) return at;
    ++count;
  }
  return text.size();
}

// Gives back the trailing blanks that vterm_row removed. Without them a split row "ab" of width 4
// followed by "cd" would join as "abcd", not "ab  cd".
std::string padded(std::string text, int columns) {
  const size_t have = characters(text);
  if (have < static_cast<size_t>(columns)) text.append(static_cast<size_t>(columns) - have, ' ');
  return text;
}

} // namespace

// Rows, marks and cursor are all read before vterm_set_size changes them. The new width must be
// above 0, since line lengths are divided by it.
void resize_vterm_rewrapping(vterm_screen &screen, int rows, int columns) {
  VTerm *vt = screen.terminal.get();
  int old_rows = 0;
  int old_columns = 0;
  vterm_get_size(vt, &old_rows, &old_columns);
  const vterm_cursor cursor = vterm_cursor_position(screen);
  // Every row, the history's first, with its mark; the cursor's row among them.
  std::vector<std::string> all = screen.scrollback;
  std::vector<uint8_t> marks = screen.scrollback_wraps;
  const size_t cursor_row = all.size() + static_cast<size_t>(cursor.row);
  for (int row = 0; row < old_rows; ++row) {
    all.push_back(vterm_row(screen, row));
    marks.push_back(screen.wraps[static_cast<size_t>(row)]);
  }
  size_t history = screen.scrollback.size();
  std::vector<std::string> new_rows;
  std::vector<uint8_t> new_marks;
  size_t new_cursor_row = 0;
  int new_cursor_column = cursor.column;
  if (columns != old_columns) {
    std::vector<logical_line> lines;
    for (size_t row = 0; row < all.size(); ++row) {
      const bool continues = row > 0 && marks[row - 1] != 0;
      if (!continues) lines.push_back({});
      logical_line &line = lines.back();
      if (row == cursor_row) {
        line.has_cursor = true;
        // The text so far holds the line's earlier rows, padded to full width: at width 10, column
        // 3 of the second row is offset 13.
        line.cursor_offset = characters(line.text) + static_cast<size_t>(cursor.column);
      }
      line.text += marks[row] != 0 ? padded(all[row], old_columns) : all[row];
    }
    for (const logical_line &line : lines) {
      // The line is taken as long enough to include the cursor's cell, so a cursor beyond the text
      // still gets a piece to stand in.
      const size_t length =
          std::max(characters(line.text), line.has_cursor ? line.cursor_offset + 1 : 0);
      // Rounds up: 25 characters at width 10 make (25 + 9) / 10 = 3 pieces. An empty line still
      // takes one row.
      const size_t pieces = std::max<size_t>(1, (length + static_cast<size_t>(columns) - 1) /
                                                    static_cast<size_t>(columns));
      for (size_t piece = 0; piece < pieces; ++piece) {
        const size_t from = offset_of(line.text, piece * static_cast<size_t>(columns));
        const size_t to = offset_of(line.text, (piece + 1) * static_cast<size_t>(columns));
        // Offset 13 at a new width of 8 falls in piece 1, column 5.
        if (line.has_cursor && line.cursor_offset / static_cast<size_t>(columns) == piece) {
          new_cursor_row = new_rows.size();
          new_cursor_column = static_cast<int>(line.cursor_offset % static_cast<size_t>(columns));
        }
        new_rows.push_back(line.text.substr(from, to - from));
        new_marks.push_back(piece + 1 < pieces ? 1 : 0);
      }
    }
    history = new_rows.size() > static_cast<size_t>(rows)
                  ? new_rows.size() - static_cast<size_t>(rows)
                  : 0;
    // The cursor stays on the screen: rows below it give way first.
    while (new_cursor_row < history) {
      // With 5 screen rows, 12 new rows and the cursor on row 4, the history would be 7; dropping
      // three rows at the end brings it to 4, and the cursor is on the top row.
      new_rows.pop_back();
      new_marks.pop_back();
      history = new_rows.size() > static_cast<size_t>(rows)
                    ? new_rows.size() - static_cast<size_t>(rows)
                    : 0;
    }
  } else {
    new_rows = all;
    new_marks = marks;
    new_cursor_row = cursor_row;
    // At most as many rows are dropped as the screen loses. Going from 24 to 20 with four blank
    // rows at the bottom, below the cursor, leaves the history as it was; without blank rows it
    // grows by 4.
    for (int drop = old_rows - rows;
         drop > 0 && new_rows.size() > new_cursor_row + 1 && new_rows.back().empty(); --drop) {
      new_rows.pop_back();
      new_marks.pop_back();
    }
    const size_t total = new_rows.size();
    // Growing from 20 to 24 rows with 10 in the history gives 30 - 24 = 6, so four rows come back
    // to the screen.
    history = total > static_cast<size_t>(rows) ? total - static_cast<size_t>(rows) : 0;
    // Growing, the rows come back from the history only as far as it holds them.
    if (rows > old_rows) history = std::min(history, screen.scrollback.size());
  }
  // A short history cannot fill a taller screen, so blank rows are added at the bottom. The
  // drawing and the copies below rely on exactly history + rows entries.
  while (new_rows.size() < history + static_cast<size_t>(rows)) {
    new_rows.emplace_back();
    new_marks.push_back(0);
  }
  new_rows.resize(history + static_cast<size_t>(rows));
  new_marks.resize(history + static_cast<size_t>(rows));
  // The new screen, drawn afresh; the history as the terminal now has it.
  vterm_set_size(vt, rows, columns);
  // Sized before the redraw, because the callbacks take their row limit from this vector.
  screen.wraps.assign(static_cast<size_t>(rows), 0);
  // Resets the scrolling region, homes the cursor and clears the screen. Each row is then placed
  // by its own cursor address, not by line feeds, so a full-width row does not wrap or scroll into
  // the next.
  std::string bytes = "\x1b[r\x1b[H\x1b[2J";
  for (int row = 0; row < rows; ++row) {
    bytes += "\x1b[" + std::to_string(row + 1) + "H";
    bytes += new_rows[history + static_cast<size_t>(row)];
  }
  bytes += "\x1b[" + std::to_string(static_cast<int>(new_cursor_row - history) + 1) + ";" +
           std::to_string(std::min(new_cursor_column, columns - 1) + 1) + "H";
  const size_t pushed = screen.scrollback.size();
  draw_vterm_own(screen, bytes);
  screen.scrollback.resize(pushed);
  screen.scrollback_wraps.resize(pushed);
  // The history is replaced whole: push_line may have added rows while the size changed, and the
  // rows gathered above already include them.
  screen.scrollback.assign(new_rows.begin(), new_rows.begin() + static_cast<long>(history));
  screen.scrollback_wraps.assign(new_marks.begin(), new_marks.begin() + static_cast<long>(history));
  // The marks go in last, since drawing the rows made note_damage clear them.
  for (int row = 0; row < rows; ++row)
    screen.wraps[static_cast<size_t>(row)] = new_marks[history + static_cast<size_t>(row)];
}
