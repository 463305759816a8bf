// The file-name rules: what a typed name becomes before DOS sees it.
//
//   [d:][path]name      d: an upper-cased drive letter, else the current drive (19h)
//                       a relative path gets "\" + the drive's current directory (47h) + "\"
//   letters a-z become A-Z; "\" and "/" both separate components and stay as typed
//   "." is dropped, ".." drops the component before it; "?" and "*" mark a wildcard
//   a base name keeps 8 characters, an extension 3; at the 9th base character a "." is put in
//   and the extension then keeps that character and 3 more (so "ABCDEFGHIJKLM" gives
//   "ABCDEFGH.IJKL"); the rest of the component is dropped
//   bytes below 20h, '"', '+', ',', ':', ';', '<', '=', '>', '[', ']', '|' are refused
//   a zero byte ends the name; more than 128 characters are refused

#include <cstddef>

#include "services/files_channels.h"
#include "services/program_end.h"

namespace {
constexpr size_t longest_full_name = 128;
constexpr size_t root_separator = 2; // "C:\": the separator right after the drive
constexpr int base_name_chars = 8;
constexpr int extension_chars = 3;
constexpr int extension_chars_after_inserted_dot = 4;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_forbidden(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20) return true;
  switch (c) {
  case '"':
  case '+':
  case ',':
  case ':':
  case ';':
  case '<':
  case '=':
  case '>':
  case '[':
  case ']':
  case '|':
    return true;
  default:
    return false;
  }
}

char upper_case(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

struct name_builder {
  std::string out;
  size_t component_start = 0;
  bool dot_component = false; // began with "."; must end up "." or ".."
  bool in_extension = false;
  int base_count = 0;
  int extension_room = 0;
  bool wildcard = false;
};

void append(name_builder &b, char c) {
  b.out.push_back(c);
  if (b.out.size() > longest_full_name) fail(error::bad_file_name);
}

void start_component(name_builder &b) {
  b.component_start = b.out.size();
  b.dot_component = false;
  b.in_extension = false;
  b.base_count = 0;
  b.extension_room = 0;
}

// ".." leaves the name ending in the separator before the component it removes.
void drop_parent_component(name_builder &b) {
  b.out.resize(b.component_start);
  if (b.component_start <= root_separator + 1) fail(error::bad_file_name);
  const size_t parent_separator = b.out.find_last_of("\\/", b.component_start - 2);
  b.out.resize(parent_separator + 1);
}

void close_component(name_builder &b, char separator) {
  if (b.dot_component) {
    const std::string_view component = std::string_view(b.out).substr(b.component_start);
    if (component == ".") {
      b.out.resize(b.component_start);
    } else if (component == "..") {
      drop_parent_component(b);
    } else {
      fail(error::bad_file_name);
    }
  } else if (separator != 0) {
    append(b, separator);
  }
  start_component(b);
}

void add_dot(name_builder &b) {
  if (b.component_start == b.out.size()) b.dot_component = true;
  if (b.dot_component) {
    append(b, '.');
    return;
  }
  if (b.in_extension) fail(error::bad_file_name);
  b.in_extension = true;
  b.extension_room = extension_chars;
  append(b, '.');
}

void add_name_char(name_builder &b, char c) {
  if (c == '*' || c == '?') b.wildcard = true;
  if (b.dot_component) {
    append(b, upper_case(c)); // refused when the component closes
    return;
  }
  if (!b.in_extension) {
    if (b.base_count < base_name_chars) {
      ++b.base_count;
      append(b, upper_case(c));
      return;
    }
    b.in_extension = true;
    b.extension_room = extension_chars_after_inserted_dot;
    append(b, '.');
  }
  if (b.extension_room > 0) {
    --b.extension_room;
    append(b, upper_case(c));
  }
}

void insert_current_directory(name_builder &b, char drive_letter) {
  if (drive_letter < 'A' || drive_letter > 'Z') fail(error::device_unavailable);
  std::string directory;
  const auto drive_number = static_cast<uint8_t>(drive_letter - 'A' + 1);
  if (!dos_current_directory(drive_number, directory).ok()) fail(error::device_unavailable);
  b.out += '\\';
  b.out += directory;
  if (b.out.back() != '\\') b.out += '\\';
  if (b.out.size() > longest_full_name) fail(error::bad_file_name);
}
} // namespace

full_name_result full_file_name(std::string_view text) {
  name_builder b;
  char drive_letter = 0;
  if (text.size() >= 2 && text[1] == ':') {
    drive_letter = upper_case(text[0]);
    text.remove_prefix(2);
  } else {
    drive_letter = static_cast<char>('A' + dos_current_drive());
  }
  b.out = {drive_letter, ':'};
  if (text.empty() || !is_separator(text.front())) insert_current_directory(b, drive_letter);
  start_component(b);

  for (const char c : text) {
    if (c == '\0') break;
    if (is_separator(c)) {
      close_component(b, c);
      b.wildcard = false;
    } else if (is_forbidden(c)) {
      fail(error::bad_file_name);
    } else if (c == '.') {
      add_dot(b);
    } else {
      add_name_char(b, c);
    }
  }
  close_component(b, 0);
  return {b.out, b.wildcard};
}
