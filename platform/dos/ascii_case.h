#pragma once
// DOS folds only the letters a to z; every other byte, 80h-FFh included, stays as it is.

#include <string>
#include <string_view>

constexpr char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string upper_ascii(std::string_view text) {
  std::string folded(text);
  for (char &c : folded)
    c = upper_ascii(c);
  return folded;
}

inline std::string lower_ascii(std::string_view text) {
  std::string folded(text);
  for (char &c : folded)
    c = lower_ascii(c);
  return folded;
}

/// Equal when folded: the case-insensitive match of DOS names.
constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  }
  return true;
}
