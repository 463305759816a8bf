// The full name of a typed name, made once here for every service of every program, so that
// the converter, the interpreter and the SAP tool can never reach two files for one name.
//
//   [d:][path]name      d: an upper-cased drive letter, else the current drive (19h)
//                       a relative path gets "\" + the drive's current directory (47h) + "\"
//   letters a-z become A-Z; "\" and "/" both separate components and stay as typed
//   "." is dropped, ".." drops the component before it, without looking at the disk
//   "?" and "*" mark a wildcard (a later separator clears the mark)
//   a base name keeps 8 characters, an extension 3; at the 9th base character a "." is put in
//   and the extension then keeps that character and 3 more (so "ABCDEFGHIJKLM" gives
//   "ABCDEFGH.IJKL"); the rest of the component is dropped. A typed dot after 8 base
//   characters also opens 4 (so "ABCDEFGH.IJKLM" gives "ABCDEFGH.IJKL" too): a full name given
//   again reads the same, and each service resolves the full names the converter hands it.
//   bytes below 20h, '"', '+', ',', ':', ';', '<', '=', '>', '[', ']', '|' are refused, as are
//   a second dot, a component that begins with a dot other than "." and "..", ".." above the
//   root, and more than 128 characters
//   a zero byte ends the name

#include "platform/dos/dos_true_name.h"

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_name_chars.h"

namespace {

constexpr size_t longest_full_name = 128;
constexpr size_t root_separator = 2; // "C:\": the separator right after the drive
constexpr int base_name_chars = 8;
constexpr int extension_chars = 3;
constexpr int extension_chars_after_inserted_dot = 4;

struct name_builder {
  std::string out;
  size_t component_start = 0;
  bool dot_component = false; // began with "."; must end up "." or ".."
  bool in_extension = false;
  int base_count = 0;
  int extension_room = 0;
  bool wildcard = false;
  bool refused = false;
};

void append(name_builder &b, char c) {
  b.out.push_back(c);
  if (b.out.size() > longest_full_name) b.refused = true;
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
  if (b.component_start <= root_separator + 1) {
    b.refused = true;
    return;
  }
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
      b.refused = true;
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
  if (b.in_extension) {
    b.refused = true;
    return;
  }
  b.in_extension = true;
  b.extension_room =
      b.base_count == base_name_chars ? extension_chars_after_inserted_dot : extension_chars;
  append(b, '.');
}

void add_name_char(name_builder &b, char c) {
  if (c == '*' || c == '?') b.wildcard = true;
  if (b.dot_component) {
    append(b, upper_ascii(c)); // refused when the component closes
    return;
  }
  if (!b.in_extension) {
    if (b.base_count < base_name_chars) {
      ++b.base_count;
      append(b, upper_ascii(c));
      return;
    }
    b.in_extension = true;
    b.extension_room = extension_chars_after_inserted_dot;
    append(b, '.');
  }
  if (b.extension_room > 0) {
    --b.extension_room;
    append(b, upper_ascii(c));
  }
}

// False when DOS refuses the drive.
bool insert_current_directory(name_builder &b, char drive_letter) {
  if (drive_letter < 'A' || drive_letter > 'Z') return false;
  std::string directory;
  const auto drive_number = static_cast<uint8_t>(drive_letter - 'A' + 1);
  if (!dos_current_directory(drive_number, directory).ok()) return false;
  b.out += '\\';
  b.out += directory;
  if (b.out.back() != '\\') b.out += '\\';
  if (b.out.size() > longest_full_name) b.refused = true;
  return true;
}

dos_full_name refused_name(uint16_t error) {
  dos_full_name full;
  full.error = error;
  return full;
}

} // namespace

dos_full_name dos_true_name(std::string_view typed) {
  name_builder b;
  char drive_letter = 0;
  if (typed.size() >= 2 && typed[1] == ':') {
    drive_letter = upper_ascii(typed[0]);
    typed.remove_prefix(2);
  } else {
    drive_letter = static_cast<char>('A' + dos_current_drive());
  }
  b.out = {drive_letter, ':'};
  if (typed.empty() || !is_path_separator(typed.front())) {
    if (!insert_current_directory(b, drive_letter)) return refused_name(dos_error::invalid_drive);
  }
  start_component(b);

  for (const char c : typed) {
    if (c == '\0' || b.refused) break;
    if (is_path_separator(c)) {
      close_component(b, c);
      b.wildcard = false;
    } else if (is_refused_in_name(c)) {
      b.refused = true;
    } else if (c == '.') {
      add_dot(b);
    } else {
      add_name_char(b, c);
    }
  }
  if (!b.refused) close_component(b, 0);
  if (b.refused) return refused_name(dos_error::path_not_found);
  dos_full_name full;
  full.name = std::move(b.out);
  full.wildcard = b.wildcard;
  return full;
}
