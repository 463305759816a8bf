// Host names of archives and images.

#include "collection/image_names.h"

namespace {

// Handles names as plain text, without looking at the disk: '/' is the only separator, and letter
// case is folded for A to Z alone, whatever the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool has_sap_extension(std::string_view name) {
  constexpr std::string_view extension = ".sap";
  // A name that is only ".sap" has no stem and is refused.
  if (name.size() <= extension.size()) return false;
  const std::string_view end = name.substr(name.size() - extension.size());
  for (size_t i = 0; i < extension.size(); ++i)
    if (lower(end[i]) != extension[i]) return false;
  return true;
}

std::string image_name_of(std::string_view archive_name) {
  // Expects a bare name, as a dot in a folder part would be taken for the extension's. A leading
  // dot does not count: ".sap" gives ".sap.fd".
  const size_t dot = archive_name.rfind('.');
  const std::string_view stem =
      dot == std::string_view::npos || dot == 0 ? archive_name : archive_name.substr(0, dot);
  return std::string(stem) + ".fd";
}

std::string_view name_in_path(std::string_view path) {
  // "games/" gives "games"; folder_of_path does no such trimming and gives "games/".
  while (path.size() > 1 && path.ends_with('/'))
    path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view folder_of_path(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string path_in_folder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && !path.ends_with('/')) path += '/';
  return path + std::string(name);
}
