#include "services/files/path_search.h"

#include "platform/dos.h"

std::optional<std::string> find_in_path(std::span<const std::string> names,
                                        const std::vector<std::string> &environment) {
  for (const std::string &folder : dos_path_folders(environment)) {
    // DOS's own full name of the folder (60h), which every file service resolves a name to.
    dos_full_name directory = dos_true_name(folder);
    if (directory.error != dos_error::none) continue;
    for (const std::string &name : names) {
      if (std::optional<std::string> found =
              dos_listed_name(dos_name_in_folder(directory.name, name)))
        return found;
    }
  }
  return std::nullopt;
}
