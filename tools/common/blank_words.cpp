/*
 * Splits text into words; skipping blanks before each word leaves `at` on a word or at the end.
 */
#include "tools/common/blank_words.h"

std::vector<std::string> split_at_blanks(std::string_view text) {
  std::vector<std::string> words;
  size_t at = skip_blanks(text, 0);
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && !is_blank(text[end]))
      ++end;
    words.emplace_back(text.substr(at, end - at));
    at = skip_blanks(text, end);
  }
  return words;
}
