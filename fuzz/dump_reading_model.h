#pragma once
// A second, plain reading of a sector dump, written straight from the dump's rules, for the
// block loop's fuzz target to compare against: the whole file is split into lines first, then
// walked block by block. Track and sector ids go through the program's own text_to_int16; the
// data pairs are decoded here.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct dump_reading {
  std::vector<std::array<uint8_t, 256>> sectors; // complete blocks, in dump order
  std::vector<std::array<int16_t, 2>> ids;       // track and sector id of each
  int16_t line_count = 0;
  int failure = -1;    // the error code the reading ends with, -1 when it returns
  int16_t at_end = -1; // the end test after a return
};

/// The lines of a dump file: CR ends a line (with an LF right after it), any other LF stays in
/// the line and so does a CR right after it, NUL bytes are dropped, Ctrl-Z ends the file.
std::vector<std::string> dump_lines_of(std::string_view bytes);
/// What reading these dump bytes must give.
dump_reading read_dump_model(std::string_view bytes);
