// Host descriptors: what kind of file they are, and the names in the folders behind them.

#include "platform/dos/host_descriptors.h"

#include <sys/stat.h>

#include <string_view>

#include "platform/ground/folder_listing.h"

bool is_character_device(int descriptor) {
  struct stat info;
  return fstat(descriptor, &info) == 0 && S_ISCHR(info.st_mode);
}

bool is_host_null_device(int descriptor) {
  struct stat info, null_info;
  return fstat(descriptor, &info) == 0 && S_ISCHR(info.st_mode) &&
         stat("/dev/null", &null_info) == 0 && info.st_rdev == null_info.st_rdev;
}

std::optional<std::vector<std::string>> host_folder_entries(int folder) {
  std::vector<std::string> entries;
  if (!list_folder_names(folder, ".", [&](std::string_view name) {
        entries.emplace_back(name);
        return true;
      }))
    return std::nullopt;
  return entries;
}
