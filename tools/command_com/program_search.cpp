/*
 * Turns a command word into the full name of a program file. The word first becomes a list of
 * candidate names, which are then tried in order within one folder before the next. A word with a
 * directory is tried there alone; a bare word goes through the current directory and then
 * find_in_path.
 */
#include "tools/command_com/program_search.h"

#include "platform/dos.h"
#include "platform/dos/dos_true_name.h"
#include "services/files/path_search.h"

namespace {

bool has_wildcard(std::string_view word) { return word.find_first_of("*?") != std::string::npos; }
bool has_directory(std::string_view word) { return word.find_first_of("\\:") != std::string::npos; }

bool has_extension(std::string_view word) {
  // Dots in directory names do not count: in "C:\A.B\RUN" just "RUN" is examined, so the word has
  // no extension.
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

} // namespace

std::optional<std::string> find_program(std::string_view word,
                                        const std::vector<std::string> &environment) {
  if (word.empty() || has_wildcard(word)) return std::nullopt;
  std::vector<std::string> names;
  if (has_extension(word)) {
    names.emplace_back(word);
  } else {
    // The order decides: where a folder holds both, RUN.COM is found before RUN.EXE.
    names.push_back(std::string(word) + ".COM");
    names.push_back(std::string(word) + ".EXE");
  }

  // The word's own directory when it names one, else the current directory and then each
  // PATH directory.
  if (has_directory(word)) {
    for (const std::string &name : names) {
      const std::optional<std::string> full_name = full_name_of(name);
      if (!full_name) continue;
      if (std::optional<std::string> found = dos_listed_name(*full_name)) return found;
    }
    // A word such as "A:RUN" ends here without a PATH search, since the colon counts as a
    // directory.
    return std::nullopt;
  }
  if (const std::optional<std::string> current = full_name_of("")) {
    for (const std::string &name : names) {
      if (std::optional<std::string> found = dos_listed_name(dos_name_in_folder(*current, name)))
        return found;
    }
  }
  return find_in_path(names, environment);
}
