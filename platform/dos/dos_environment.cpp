// The environment block: the host's, with what a DOS system always has.

#include "platform/dos/dos_environment.h"

#include <algorithm>

extern char **environ;

namespace {

struct environment_state {
  std::vector<std::string> entries;
  bool path_is_default = false;               // PATH=Z:\ was put in by the layer
  std::optional<std::string> host_path_entry; // the host's PATH that it took the place of
};

environment_state block;

constexpr std::string_view default_path_entry = "PATH=Z:\\";

bool is_comspec_entry(std::string_view entry) { return entry.starts_with("COMSPEC="); }
bool is_path_entry(std::string_view entry) { return entry.starts_with("PATH="); }
// A host PATH (/usr/bin:/bin) means nothing to DOS; a DOS one names no folder with a "/".
bool is_dos_path_entry(std::string_view entry) {
  return is_path_entry(entry) && entry.find('/') == std::string_view::npos;
}

} // namespace

// A DOS system always has a COMSPEC. The PATH to Z: lets an installed converter find the SAP
// tool in its own folder; it takes the place of a host PATH, which DOS cannot read.
void make_dos_environment() {
  std::vector<std::string> entries;
  for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    entries.emplace_back(*entry);
  if (std::none_of(entries.begin(), entries.end(), is_comspec_entry))
    entries.emplace_back("COMSPEC=Z:\\COMMAND.COM");
  block.path_is_default = std::none_of(entries.begin(), entries.end(), is_dos_path_entry);
  block.host_path_entry.reset();
  if (block.path_is_default) {
    const auto host_path = std::find_if(entries.begin(), entries.end(), is_path_entry);
    if (host_path == entries.end()) {
      entries.emplace_back(default_path_entry);
    } else {
      block.host_path_entry = *host_path;
      *host_path = default_path_entry;
    }
  }
  block.entries = std::move(entries);
}

const std::vector<std::string> &dos_environment() {
  if (block.entries.empty()) make_dos_environment();
  return block.entries;
}

std::optional<std::string_view> dos_environment_value(std::string_view prefix) {
  for (const std::string &entry : dos_environment()) {
    if (entry.starts_with(prefix)) return std::string_view(entry).substr(prefix.size());
  }
  return std::nullopt;
}

// A host program finds what it runs through the host's PATH, so the default DOS PATH goes back
// to what the host had, or away when it had none. A child of this little world makes the same
// block again from what it gets.
std::vector<std::string> environment_for_host_child() {
  std::vector<std::string> entries = dos_environment();
  if (!block.path_is_default) return entries;
  const auto path = std::find_if(entries.begin(), entries.end(), is_path_entry);
  if (path == entries.end()) return entries;
  if (block.host_path_entry) {
    *path = *block.host_path_entry;
  } else {
    entries.erase(path);
  }
  return entries;
}

std::vector<std::string> dos_path_folders(const std::vector<std::string> &environment) {
  std::vector<std::string> folders;
  for (const std::string &entry : environment) {
    if (!is_dos_path_entry(entry)) continue;
    const std::string_view value = std::string_view(entry).substr(5);
    size_t at = 0;
    while (at <= value.size()) {
      size_t end = std::min(value.find(';', at), value.size());
      if (end > at) folders.emplace_back(value.substr(at, end - at));
      at = end + 1;
    }
    break;
  }
  return folders;
}
