/*
 * Keeps one terminal line in step with the cursor's display row by comparing what the line shows
 * with what the row holds and rewriting the stretch that differs. plain_start sets the state,
 * plain_scroll_up keeps the row number on the same text, and plain_follow ends the rows left
 * behind and updates the cursor's. A scroll must be reported before the next plain_follow, which
 * reads cells by that row number. The fields shown and column model the terminal, so output that
 * draws or moves must be matched there.
 */
#include "platform/bios/plain_lines.h"

#include <algorithm>
#include <string_view>

#include "platform/bios/cp437.h"

namespace {

// One past the largest byte, so it equals no cell value.
constexpr uint16_t unknown = 0x100;

std::string_view glyph_of(const plain_lines &lines, uint8_t byte) {
  if (byte == 0) byte = ' ';
  if (lines.charset == nullptr) return cp437_glyph(byte);
  return terminal_glyph(*lines.charset, byte);
}

// A row's text without its trailing blanks.
std::vector<uint8_t> row_text(std::span<const uint8_t> cells, int columns, int row) {
  auto first = cells.begin() + static_cast<long>(row) * columns;
  std::vector<uint8_t> text(first, first + columns);
  while (!text.empty() && (text.back() == ' ' || text.back() == 0))
    text.pop_back();
  return text;
}

uint16_t shown_at(const plain_lines &lines, int column) {
  return static_cast<size_t>(column) < lines.shown.size() ? lines.shown[static_cast<size_t>(column)]
                                                          : uint16_t{' '};
}

void put(plain_lines &lines, int column, uint8_t byte) {
  lines.output += glyph_of(lines, byte);
  // Columns past the end of shown count as blank, so a gap is filled with blanks, not with
  // unknown.
  if (lines.shown.size() <= static_cast<size_t>(column))
    lines.shown.resize(static_cast<size_t>(column) + 1, ' ');
  lines.shown[static_cast<size_t>(column)] = byte == 0 ? uint8_t{' '} : byte;
  lines.column = column + 1;
}

// Text that display memory does not hold stays where display memory has nothing to show.
bool shows(uint16_t shown, uint8_t wanted) {
  return shown == wanted || (shown == unknown && wanted == ' ');
}

bool known_before(const plain_lines &lines, int column) {
  for (int at = 0; at < column; ++at)
    if (shown_at(lines, at) == unknown) return false;
  return true;
}

// Back by BS, or from the line's start by CR and the glyphs shown, whichever is shorter.
void move_back(plain_lines &lines, int to) {
  const int back = lines.column - to;
  // From column 10 to 8, two BS beat CR and eight glyphs; to 2, CR and two glyphs beat eight BS.
  // Unknown text cannot be written again, so it forces BS.
  if (back <= to || !known_before(lines, to)) {
    lines.output.append(static_cast<size_t>(back), '\b');
  } else {
    lines.output += '\r';
    for (int at = 0; at < to; ++at)
      lines.output += glyph_of(lines, static_cast<uint8_t>(shown_at(lines, at)));
  }
  lines.column = to;
}

// The terminal's line shows `text` (blanks past its end); with `cursor_column` not negative,
// its cursor goes there.
void update_line(plain_lines &lines, const std::vector<uint8_t> &text, int cursor_column) {
  auto wanted = [&](int column) {
    return static_cast<size_t>(column) < text.size() ? text[static_cast<size_t>(column)]
                                                     : uint8_t{' '};
  };
  const int end = std::max(static_cast<int>(text.size()), static_cast<int>(lines.shown.size()));
  int first = 0;
  while (first < end && shows(shown_at(lines, first), wanted(first)))
    ++first;
  if (first < end) {
    int last = end - 1;
    // Needs no lower bound: the cell at first differs and stops it.
    while (shows(shown_at(lines, last), wanted(last)))
      --last;
    if (first < lines.column) move_back(lines, first);
    // Starts at the cursor, not at first: the only way forward is to write the glyphs in between
    // again.
    for (int column = lines.column; column <= last; ++column)
      put(lines, column, wanted(column));
    // Once blanks have covered the old tail, it is dropped: "abc" becoming "a" writes two blanks
    // and leaves shown one long, with the cursor still at column 3.
    if (lines.shown.size() > text.size() && last + 1 >= static_cast<int>(lines.shown.size()))
      lines.shown.resize(text.size());
  }
  if (cursor_column < 0) return;
  if (cursor_column < lines.column) move_back(lines, cursor_column);
  for (int column = lines.column; column < cursor_column; ++column)
    put(lines, column, wanted(column));
}

void new_line(plain_lines &lines, int row) {
  lines.output += "\r\n";
  lines.row = row;
  lines.row_gone = false;
  lines.shown.clear();
  lines.column = 0;
}

} // namespace

void plain_start(plain_lines &lines, screen_position cursor) {
  lines.row = cursor.row;
  lines.row_gone = false;
  lines.shown.assign(static_cast<size_t>(std::max(cursor.column, 0)), unknown);
  lines.column = std::max(cursor.column, 0);
}

void plain_scroll_up(plain_lines &lines, int top, int bottom) {
  if (lines.row_gone || lines.row < top || lines.row > bottom) return;
  // The top row's text leaves the cells, so no row number can stand for it any more.
  if (lines.row == top)
    lines.row_gone = true;
  else
    --lines.row;
}

void plain_follow(plain_lines &lines, std::span<const uint8_t> cells, int columns,
                  screen_position cursor, bool settle) {
  // A row left upwards, or scrolled away, cannot be reached again: its line is ended.
  if (lines.row_gone || lines.row > cursor.row) new_line(lines, cursor.row);
  // From row 3 to a cursor on row 5, rows 3 and 4 are completed and ended, then row 5 is written.
  while (lines.row < cursor.row) {
    update_line(lines, row_text(cells, columns, lines.row), -1);
    new_line(lines, lines.row + 1);
  }
  update_line(lines, row_text(cells, columns, cursor.row), settle ? cursor.column : -1);
}
