#pragma once
// The character sets of DOS names, for every rule that reads a name: the full name (60h), the
// file control block (29h), the names a search shows, and the interpreter's command line.

#include <string_view>

/// The bytes that no DOS name may hold, beside the control bytes below 20h.
inline constexpr std::string_view dos_name_forbidden = "\"+,:;<=>[]|";
/// The separators that 29h skips before a name when asked to (one of them at most).
inline constexpr std::string_view fcb_field_separators = ":.;,=+";

/// A space or a tab: what separates the words of a command tail, and the blanks 29h skips.
constexpr bool is_dos_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_path_separator(char c) { return c == '\\' || c == '/'; }
constexpr bool is_wildcard(char c) { return c == '*' || c == '?'; }
constexpr bool is_control_byte(char c) { return static_cast<unsigned char>(c) < 0x20; }

/// A byte that a typed name may not hold anywhere: 60h refuses the name.
constexpr bool is_refused_in_name(char c) {
  return is_control_byte(c) || dos_name_forbidden.find(c) != std::string_view::npos;
}

/// A byte that ends a name or an extension in 29h: a refused byte, a blank, a dot, a separator.
constexpr bool ends_fcb_field(char c) {
  return is_refused_in_name(c) || c == ' ' || c == '.' || is_path_separator(c);
}

/// A byte of a plain 8.3 name, as a directory listing shows it: no blank, no wildcard, no
/// separator, nothing refused.
constexpr bool is_dos_name_byte(char c) {
  return c != ' ' && !is_refused_in_name(c) && !is_wildcard(c) && !is_path_separator(c);
}
