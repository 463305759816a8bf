// The collection run's private folder on a memory file system.

#include "platform/host/memory_folder.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/host/work_marks.h"

namespace {

bool on_memory(int folder, uint64_t room_bytes) {
  struct statfs info = {};
  if (fstatfs(folder, &info) != 0) return false;
  if (info.f_type != TMPFS_MAGIC && info.f_type != RAMFS_MAGIC) return false;
  // ramfs tells no size: it takes what memory there is.
  if (info.f_type == RAMFS_MAGIC) return true;
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_bsize) >= room_bytes;
}

// A folder that only its owner, this user, can change: not a link, no write for others.
bool is_private(const struct stat &info) {
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// A shared folder where others may make names but not take ours away: sticky, or not
// writable by others at all.
bool keeps_our_names(const struct stat &info) {
  if (!S_ISDIR(info.st_mode)) return false;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
    return info.st_uid == geteuid() || info.st_uid == 0;
  return (info.st_mode & S_ISVTX) != 0;
}

bool make_in(const std::string &base, bool must_be_private, uint64_t room_bytes,
             memory_folder &made) {
  if (base.empty() || base.front() != '/') return false;
  const int parent = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (parent < 0) return false;
  struct stat info = {};
  const bool fit = fstat(parent, &info) == 0 &&
                   (must_be_private ? is_private(info) : keeps_our_names(info)) &&
                   on_memory(parent, room_bytes);
  if (!fit) {
    close(parent);
    return false;
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "koveltra-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    if (mkdirat(parent, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      break;
    }
    const int folder =
        openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat mine = {};
    // Marked as the working folders are, so that the next collection run removes it should this one
    // be killed.
    if (folder >= 0 && fstat(folder, &mine) == 0 && is_private(mine) &&
        mine.st_dev == info.st_dev && write_work_mark(folder) == 0) {
      made = {folder, parent, name, base + "/" + name};
      return true;
    }
    if (folder >= 0 && fstat(folder, &mine) == 0 && is_private(mine)) {
      unlinkat(folder, work_mark_name, 0);
      unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }
    if (folder >= 0) close(folder);
    // Made but not opened (no descriptor left): the empty folder just made goes again; rmdir
    // takes no link and nothing that holds a file.
    if (folder < 0) unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    break; // not what was made: leave it, and this file system
  }
  close(parent);
  return false;
}

} // namespace

std::vector<std::string> memory_folder_places() {
  std::vector<std::string> places;
  if (const char *runtime = getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
    places.emplace_back(runtime);
  places.emplace_back("/dev/shm");
  return places;
}

memory_folder make_memory_folder(uint64_t room_bytes) {
  memory_folder made;
  const std::vector<std::string> places = memory_folder_places();
  for (size_t i = 0; i < places.size(); ++i)
    if (make_in(places[i], i + 1 < places.size(), room_bytes, made)) break;
  return made;
}

void remove_memory_folder(memory_folder &made) {
  if (made.folder >= 0) {
    unlinkat(made.folder, work_mark_name, 0);
    close(made.folder);
  }
  if (made.parent >= 0) {
    unlinkat(made.parent, made.name.c_str(), AT_REMOVEDIR);
    close(made.parent);
  }
  made = memory_folder{};
}
