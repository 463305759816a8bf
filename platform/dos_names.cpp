// DOS names on the host: drive, then component by component, exact match first, else a match
// that ignores the case of A-Z. A missing last component becomes its lower-case name, so that
// created files are lower case (GAME.FD -> game.fd). Bytes 80h-FFh are code page 437 and
// stand for their UTF-8 characters in host names.
//
// A name never leaves its drive's folder: ".." steps back over a directory that exists, as DOS
// resolves it, and is refused above the root; a symlink is followed only when its target lies
// inside the folder, or in the programs' folder (read only, as drive Z: is).

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/cp437.h"
#include "platform/dos_files_internal.h"
#include "platform/host_names.h"

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string lower_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), lower_ascii);
  return text;
}

// DOS folds a-z in every name it is given, so the same name from any program finds the same
// host file: "game.tmp" and "GAME.TMP" both look for an exact "GAME.TMP" first.
std::string upper_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return text;
}

bool exists(const std::string &path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool is_symlink(const std::string &path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool is_directory(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entry of `folder` named `name` ignoring the case of A-Z; the first in byte order when
// several differ only in case, so that the choice does not depend on the directory's order.
std::optional<std::string> entry_ignoring_case(const std::string &folder, const std::string &name) {
  DIR *directory = opendir(folder.c_str());
  if (directory == nullptr) return std::nullopt;
  std::optional<std::string> found;
  std::string wanted = lower_case(name);
  while (dirent *entry = readdir(directory)) {
    std::string candidate = entry->d_name;
    if (lower_case(candidate) == wanted && (!found || candidate < *found)) found = candidate;
  }
  closedir(directory);
  return found;
}

std::vector<std::string> components_of(std::string_view path) {
  std::vector<std::string> components;
  std::string current;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      components.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  components.push_back(current);
  std::erase_if(components, [](const std::string &c) { return c.empty() || c == "."; });
  return components;
}

host_name refused(uint16_t error) {
  host_name name;
  name.error = error;
  return name;
}

} // namespace

std::string utf8_of_cp437(std::string_view cp437) { return cp437_to_utf8_text(cp437); }

std::optional<std::string> cp437_of_utf8(std::string_view utf8) { return utf8_text_to_cp437(utf8); }

bool lies_inside(const std::string &host_path, const std::string &drive_folder) {
  char resolved[PATH_MAX];
  if (realpath(host_path.c_str(), resolved) == nullptr) return false;
  std::string_view real(resolved);
  if (real == drive_folder) return true;
  std::string prefix = drive_folder.ends_with('/') ? drive_folder : drive_folder + "/";
  return real.starts_with(prefix);
}

symlink_reach reach_of_symlink(const std::string &host_path, const std::string &drive_folder) {
  if (lies_inside(host_path, drive_folder)) return symlink_reach::inside;
  const std::string programs = host_folder_of_drive('Z');
  if (!programs.empty() && lies_inside(host_path, programs)) return symlink_reach::programs;
  return symlink_reach::outside;
}

host_name host_path_of(std::string_view full_name) {
  full_name = full_name.substr(0, full_name.find('\0'));
  char letter = 'C';
  if (full_name.size() >= 2 && full_name[1] == ':') {
    letter = full_name[0];
    full_name.remove_prefix(2);
  }
  std::string folder = host_folder_of_drive(letter);
  if (folder.empty()) return refused(dos_error::invalid_drive);
  std::vector<std::string> components = components_of(full_name);
  std::string path = folder;
  std::vector<std::string> walked; // the paths stepped into, for ".."
  bool read_only = letter == 'Z' || letter == 'z';
  for (size_t i = 0; i < components.size(); ++i) {
    bool last = i + 1 == components.size();
    if (components[i] == "..") {
      if (walked.empty() || last) return refused(dos_error::path_not_found);
      walked.pop_back();
      path = walked.empty() ? folder : walked.back();
      continue;
    }
    std::string name = utf8_of_cp437(upper_case(components[i]));
    std::string candidate = path + "/" + name;
    if (!exists(candidate)) {
      std::optional<std::string> entry = entry_ignoring_case(path, name);
      if (!entry) {
        if (!last) return refused(dos_error::path_not_found);
        candidate = path + "/" + lower_case(name);
      } else {
        candidate = path + "/" + *entry;
      }
    }
    if (is_symlink(candidate)) {
      const symlink_reach reach = reach_of_symlink(candidate, folder);
      if (reach == symlink_reach::outside) return refused(dos_error::access_denied);
      if (reach == symlink_reach::programs) read_only = true;
    }
    if (!last && !is_directory(candidate)) return refused(dos_error::path_not_found);
    path = candidate;
    walked.push_back(path);
  }
  host_name result;
  result.path = path;
  result.read_only_drive = read_only;
  return result;
}
