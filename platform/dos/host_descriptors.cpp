// Host descriptors: held for the length of a call, and what kind of file they are.

#include "platform/dos/host_descriptors.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

held_descriptor::~held_descriptor() {
  if (descriptor >= 0) close(descriptor);
}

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
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return std::nullopt;
  DIR *directory = fdopendir(listing);
  if (directory == nullptr) {
    close(listing);
    errno = ENOMEM;
    return std::nullopt;
  }
  std::vector<std::string> entries;
  while (const dirent *entry = readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.emplace_back(name);
  }
  closedir(directory);
  return entries;
}
