#include "platform/ground/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool list_folder_names(int at, const char *path, const folder_name_taker &take) {
  // A descriptor of its own: the listing's offset is shared with no other holder of the folder.
  const int listing = openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return false;
  DIR *folder = fdopendir(listing);
  if (folder == nullptr) {
    close(listing);
    errno = ENOMEM;
    return false;
  }
  while (const dirent *entry = readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!take(name)) break;
  }
  closedir(folder);
  return true;
}
