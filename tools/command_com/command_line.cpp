#include "tools/command_com/command_line.h"

#include "platform/dos/dos_name_chars.h"

namespace {

bool ends_target(char c) { return is_dos_blank(c) || c == '<' || c == '>'; }
bool ends_program_word(char c) { return is_dos_blank(c) || c == '/'; }

// The first position at or after `at` that holds no blank (the text's size when none).
size_t skip_blanks(std::string_view text, size_t at) {
  while (at < text.size() && is_dos_blank(text[at]))
    ++at;
  return at;
}

// Reads the target that follows a redirection sign; `at` is just past the sign(s).
std::string read_target(std::string_view text, size_t &at) {
  at = skip_blanks(text, at);
  const size_t start = at;
  while (at < text.size() && !ends_target(text[at]))
    ++at;
  return std::string(text.substr(start, at - start));
}

} // namespace

command_line parse_command_line(std::string_view text) {
  command_line parsed;
  std::string rest;
  size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c != '<' && c != '>') {
      rest.push_back(c);
      ++at;
      continue;
    }
    const bool appending = c == '>' && at + 1 < text.size() && text[at + 1] == '>';
    at += appending ? 2 : 1;
    std::string target = read_target(text, at);
    if (target.empty()) parsed.target_missing = true;
    if (c == '<') {
      parsed.input = std::move(target);
    } else {
      parsed.output = std::move(target);
      parsed.append = appending;
    }
  }

  size_t word_end = skip_blanks(rest, 0);
  const size_t word_start = word_end;
  while (word_end < rest.size() && !ends_program_word(rest[word_end]))
    ++word_end;
  parsed.program = rest.substr(word_start, word_end - word_start);
  parsed.tail = rest.substr(word_end);
  return parsed;
}
