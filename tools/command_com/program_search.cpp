#include "tools/command_com/program_search.h"

#include "platform/dos.h"
#include "platform/dos/dos_true_name.h"

namespace {

bool has_wildcard(std::string_view word) { return word.find_first_of("*?") != std::string::npos; }
bool has_directory(std::string_view word) { return word.find_first_of("\\:") != std::string::npos; }

bool has_extension(std::string_view word) {
  const size_t last_component = word.find_last_of("\\:");
  const std::string_view name =
      last_component == std::string::npos ? word : word.substr(last_component + 1);
  return name.find('.') != std::string::npos;
}

// DOS's own full name (60h), which every file service resolves a name to; none when refused.
std::optional<std::string> full_name_of(std::string_view name) {
  dos_full_name full = dos_true_name(name);
  if (full.error != dos_error::none) return std::nullopt;
  return std::move(full.name);
}

// The directories of the DOS-form PATH of the environment block, as full names; those DOS
// refuses are passed over.
std::vector<std::string> path_directories(const std::vector<std::string> &environment) {
  std::vector<std::string> directories;
  for (const std::string &folder : dos_path_folders(environment)) {
    if (std::optional<std::string> full = full_name_of(folder)) directories.push_back(*full);
  }
  return directories;
}

} // namespace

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

  // The word's own directory when it names one (an empty entry), else the current directory
  // and then each PATH directory.
  std::vector<std::string> directories;
  if (has_directory(word)) {
    directories.emplace_back();
  } else {
    if (std::optional<std::string> current = full_name_of("")) directories.push_back(*current);
    for (std::string &directory : path_directories(environment))
      directories.push_back(std::move(directory));
  }

  for (const std::string &directory : directories) {
    for (const std::string &name : names) {
      const std::optional<std::string> full_name =
          directory.empty() ? full_name_of(name) : dos_name_in_folder(directory, name);
      if (!full_name) continue;
      if (std::optional<std::string> found = dos_listed_name(*full_name)) return found;
    }
  }
  return std::nullopt;
}
