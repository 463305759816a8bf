/*
 * Splits the dump into lines, then walks them with one index, `next`, that the block lambda moves
 * forward. A block ends the walk by giving false, whether at the end of the dump, at a wrong label
 * or at a failure; only a failure sets a code. Sector and ids are stored together once a block is
 * complete, so the two vectors stay parallel.
 */
#include "fuzz/dump_reading_model.h"

#include "services/base/error_codes.h"
#include "services/base/program_stop.h"
#include "services/numbers/number_text.h"

namespace {

constexpr char cr = '\r', lf = '\n', nul = '\0', ctrl_z = '\x1A';

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// `value` counts only while `failure` is -1.
struct pair_value {
  int value = 0;
  int failure = -1;
};

// "&H" followed by at most two bytes: a sign, at most two digits, then perhaps a type mark.
pair_value read_pair(std::string_view pair) {
  size_t at = 0;
  bool negative = false;
  if (at < pair.size() && (pair[at] == '+' || pair[at] == '-')) negative = pair[at++] == '-';
  int value = 0, digits = 0;
  // Stops at the first byte that is no digit: "4G" gives 4, while "G1" and an empty pair give 0.
  while (at < pair.size() && hex_digit(pair[at]) >= 0) {
    value = value * 16 + hex_digit(pair[at++]);
    ++digits;
  }
  // "%" and "&" want at least one digit; two hex digits never go beyond either limit.
  if (at < pair.size() && (pair[at] == '%' || pair[at] == '&') && digits == 0)
    return {0, error::type_mismatch};
  return {negative ? -value : value, -1};
}

// The id conversion of the program, its failure caught.
pair_value read_id(std::string_view text) {
  try {
    return {text_to_int16(text), -1};
  } catch (const program_stop &stop) {
    // Any other kind of stop becomes 255, so the caller still sees a failure.
    return {0, stop.why == program_stop::kind::failure ? stop.code : 255};
  }
}

} // namespace

std::vector<std::string> dump_lines_of(std::string_view bytes) {
  // Without a Ctrl-Z, `find` gives `npos` and `substr` keeps everything.
  bytes = bytes.substr(0, bytes.find(ctrl_z));
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    std::string line;
    bool after_lf = false;
    while (at < bytes.size()) {
      const char byte = bytes[at++];
      if (after_lf) {
        // Another LF keeps the flag up; any other byte, even a dropped NUL, clears it, so in LF
        // NUL CR the CR ends the line.
        after_lf = byte == lf;
        if (byte != nul) line += byte;
      } else if (byte == cr) {
        if (at < bytes.size() && bytes[at] == lf) ++at;
        break;
      } else if (byte == lf) {
        line += byte;
        after_lf = true;
      } else if (byte != nul) {
        line += byte;
      }
    }
    // Also stores a last line that has no CR; a closing CR LF adds no empty line after it.
    lines.push_back(std::move(line));
  }
  return lines;
}

dump_reading read_dump_model(std::string_view bytes) {
  const std::vector<std::string> lines = dump_lines_of(bytes);
  dump_reading reading;
  size_t next = 0;
  auto count = [&](int lines_read) {
    // Wraps like the program's counter: 32,767 plus 1 gives -32,768.
    reading.line_count = static_cast<int16_t>(reading.line_count + lines_read);
  };
  // Each step gives false when the reading stops there.
  auto fail_with = [&](int code) {
    reading.failure = code;
    return false;
  };
  auto read_block = [&]() -> bool {
    // Running out between blocks is a normal end; inside a block it is `input_past_end`.
    if (next == lines.size()) return false;
    std::array<int16_t, 2> ids{};
    const char *labels[] = {"track id:", "sector id:"};
    for (int i = 0; i < 2; ++i) {
      if (next == lines.size()) return fail_with(error::input_past_end);
      const std::string_view line = lines[next++];
      // Counted before the label is looked at, so a line that does not match is included.
      count(1);
      const std::string_view label = labels[i];
      if (!line.starts_with(label)) return false;
      const pair_value id = read_id(line.substr(label.size()));
      if (id.failure >= 0) return fail_with(id.failure);
      ids[static_cast<size_t>(i)] = static_cast<int16_t>(id.value);
    }
    for (int i = 3; i <= 5; ++i) {
      if (next == lines.size()) return fail_with(error::input_past_end);
      count(1);
      if (i == 5 && !lines[next].starts_with("data:")) {
        // The refused line is still consumed, which the end test below depends on.
        ++next;
        return false;
      }
      ++next;
    }
    std::array<uint8_t, 256> sector{};
    for (size_t data_line = 0; data_line < 16; ++data_line) {
      if (next == lines.size()) return fail_with(error::input_past_end);
      const std::string_view line = lines[next++];
      for (size_t k = 0; k < 16; ++k) {
        const size_t column = 3 * k;
        const pair_value pair =
            read_pair(column < line.size() ? line.substr(column, 2) : std::string_view());
        // A column past the line's end was passed as an empty pair, so short lines fill up with
        // zeros.
        if (pair.failure >= 0) return fail_with(pair.failure);
        // Only a sign can get here: "-1" is refused, "-0" passes as 0.
        if (pair.value < 0 || pair.value > 255) return fail_with(error::illegal_function_call);
        sector[16 * data_line + k] = static_cast<uint8_t>(pair.value);
      }
    }
    // Added only after all 16 lines converted: a bad pair in the second block leaves 21 + 5 = 26.
    count(16);
    reading.sectors.push_back(sector);
    reading.ids.push_back(ids);
    return true;
  };
  while (read_block()) {
  }
  reading.at_end = next == lines.size() ? -1 : 0;
  return reading;
}
