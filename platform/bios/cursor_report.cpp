// The terminal's answers to the cursor requests, told from keys typed meanwhile.

#include "platform/bios/cursor_report.h"

#include <algorithm>

namespace {

// A control sequence "ESC [ [?] n ; n ... final" found in what came back from the terminal.
struct answer_sequence {
  size_t start = 0;
  size_t end = 0; // one past the final byte
  bool dec = false;
  int count = 0;
  int numbers[3] = {0, 0, 0};
  uint8_t final_byte = 0;
};

std::optional<answer_sequence> sequence_at(std::span<const uint8_t> got, size_t start) {
  if (start + 2 >= got.size() || got[start] != 0x1B || got[start + 1] != '[') return std::nullopt;
  answer_sequence found;
  found.start = start;
  size_t at = start + 2;
  if (got[at] == '?') {
    found.dec = true;
    ++at;
  }
  bool digits = false;
  for (; at < got.size(); ++at) {
    const uint8_t b = got[at];
    if (b >= '0' && b <= '9') {
      if (found.count == 0) found.count = 1;
      int &number = found.numbers[found.count - 1];
      if (number < 10000) number = number * 10 + (b - '0');
      digits = true;
    } else if (b == ';' && digits && found.count < 3) {
      ++found.count;
      digits = false;
    } else if ((b == 'R' || b == 'n') && digits) {
      found.final_byte = b;
      found.end = at + 1;
      return found;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool is_plain_report(const answer_sequence &s) {
  return !s.dec && s.final_byte == 'R' && s.count == 2;
}
bool is_dec_report(const answer_sequence &s) {
  return s.dec && s.final_byte == 'R' && (s.count == 2 || s.count == 3);
}
bool is_status_answer(const answer_sequence &s) {
  return !s.dec && s.final_byte == 'n' && s.count == 1 && s.numbers[0] == 0;
}

screen_position position_of(const answer_sequence &s) {
  return {s.numbers[0] - 1, s.numbers[1] - 1};
}

struct cursor_answers {
  std::optional<answer_sequence> dec;
  std::optional<answer_sequence> plain; // the last plain form before the status answer
  std::optional<answer_sequence> status;
};

// The answers in what came back so far; the plain form counts only before the status answer
// (or, from a terminal that never gives one, anywhere), and when the DEC form came, only the
// plain form of the same position is the terminal's.
cursor_answers find_answers(std::span<const uint8_t> got) {
  cursor_answers found;
  for (size_t start = 0; start < got.size() && !found.status; ++start) {
    const std::optional<answer_sequence> s = sequence_at(got, start);
    if (!s) continue;
    if (is_dec_report(*s) && !found.dec) found.dec = s;
    if (is_plain_report(*s)) found.plain = s;
    if (is_status_answer(*s)) found.status = s;
    start = s->end - 1;
  }
  if (found.dec && found.plain) {
    const screen_position dec = position_of(*found.dec);
    const screen_position plain = position_of(*found.plain);
    if (dec.row != plain.row || dec.column != plain.column) found.plain.reset();
  }
  return found;
}

} // namespace

bool cursor_answers_complete(std::span<const uint8_t> got) {
  return find_answers(got).status.has_value();
}

std::optional<screen_position> take_cursor_answers(std::vector<uint8_t> &got) {
  const cursor_answers found = find_answers(got);
  std::vector<answer_sequence> taken;
  for (const auto &s : {found.dec, found.plain, found.status})
    if (s) taken.push_back(*s);
  std::sort(taken.begin(), taken.end(),
            [](const answer_sequence &a, const answer_sequence &b) { return a.start > b.start; });
  for (const answer_sequence &s : taken)
    got.erase(got.begin() + static_cast<long>(s.start), got.begin() + static_cast<long>(s.end));
  if (found.dec) return position_of(*found.dec);
  if (found.plain) return position_of(*found.plain);
  return std::nullopt;
}

int count_status_answers(std::span<const uint8_t> got) {
  int count = 0;
  for (size_t start = 0; start < got.size(); ++start) {
    const std::optional<answer_sequence> s = sequence_at(got, start);
    if (!s) continue;
    if (is_status_answer(*s)) ++count;
    start = s->end - 1;
  }
  return count;
}

size_t answer_at_start(std::span<const uint8_t> got, bool &status) {
  const std::optional<answer_sequence> s = sequence_at(got, 0);
  status = s && is_status_answer(*s);
  if (!s || !(status || is_dec_report(*s) || is_plain_report(*s))) return 0;
  return s->end;
}
