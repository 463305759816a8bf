#include "tools/command_com/program_search.h"

#include "platform/dos.h"
#include "platform/dos/ascii_case.h"

namespace {

char current_drive_letter() { return static_cast<char>('A' + dos_current_drive()); }

std::string joined(std::string directory, std::string_view name) {
  if (!directory.empty() && directory.back() != '\\') directory.push_back('\\');
  directory.append(name);
  return directory;
}

std::string directory_part(std::string_view full_name) {
  const size_t slash = full_name.rfind('\\');
  return std::string(full_name.substr(0, slash + 1));
}

bool has_wildcard(std::string_view word) { return word.find_first_of("*?") != std::string::npos; }
bool has_directory(std::string_view word) { return word.find_first_of("\\:") != std::string::npos; }

bool has_extension(std::string_view word) {
  const size_t last_component = word.find_last_of("\\:");
  const std::string_view name =
      last_component == std::string::npos ? word : word.substr(last_component + 1);
  return name.find('.') != std::string::npos;
}

std::optional<std::string> find_file(const std::string &full_name) {
  // The area outlives the search: DOS keeps its address for later searches.
  static dos_transfer_area area{};
  dos_set_transfer_area(&area);
  const dos_result found = dos_find_first(full_name, 0);
  if (!found.ok()) return std::nullopt;
  return directory_part(full_name) + area.name;
}

} // namespace

std::string full_dos_name(std::string_view name) {
  char drive = current_drive_letter();
  if (name.size() >= 2 && name[1] == ':') {
    drive = upper_ascii(name[0]);
    name.remove_prefix(2);
  }
  std::string full = {drive, ':', '\\'};
  if (!name.empty() && name.front() == '\\') return full + std::string(name.substr(1));
  std::string directory;
  const auto drive_number = static_cast<uint8_t>(drive - 'A' + 1);
  if (dos_current_directory(drive_number, directory).ok()) full = joined(full, directory);
  return joined(full, name);
}

std::vector<std::string> path_directories(const std::vector<std::string> &environment) {
  std::vector<std::string> directories;
  for (const std::string &folder : dos_path_folders(environment))
    directories.push_back(full_dos_name(folder));
  return directories;
}

std::optional<std::string> find_program(std::string_view word,
                                        const std::vector<std::string> &environment) {
  if (word.empty() || has_wildcard(word)) return std::nullopt;
  std::vector<std::string> names;
  if (has_extension(word)) {
    names.emplace_back(word);
  } else {
    names.push_back(std::string(word) + ".COM");
    names.push_back(std::string(word) + ".EXE");
  }

  std::vector<std::string> directories;
  if (has_directory(word)) {
    directories.emplace_back();
  } else {
    directories.push_back(full_dos_name(""));
    for (std::string &directory : path_directories(environment)) {
      directories.push_back(std::move(directory));
    }
  }

  for (const std::string &directory : directories) {
    for (const std::string &name : names) {
      const std::string full_name =
          directory.empty() ? full_dos_name(name) : joined(directory, name);
      if (std::optional<std::string> found = find_file(full_name)) return found;
    }
  }
  return std::nullopt;
}
