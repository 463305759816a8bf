#pragma once
// Blanks as both tools read a command tail: a space or a tab separates words.

#include <string>
#include <string_view>
#include <vector>

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// The first position at or after `at` that holds no blank (the text's size when none).
constexpr size_t skip_blanks(std::string_view text, size_t at) {
  while (at < text.size() && is_blank(text[at]))
    ++at;
  return at;
}

/// The words of a text split at blanks and tabs, empty words left out.
std::vector<std::string> split_at_blanks(std::string_view text);
