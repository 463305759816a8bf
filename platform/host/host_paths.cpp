// Looking at the host paths a user names on the command line.

#include "platform/host/host_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_call.h"

path_facts look_at_path(const std::string &path) {
  path_facts facts;
  struct stat info = {};
  if (stat(path.c_str(), &info) != 0) {
    facts.error = errno;
    facts.kind = errno == ENOENT || errno == ENOTDIR ? path_kind::missing : path_kind::unreadable;
    return facts;
  }
  facts.device = info.st_dev;
  facts.inode = info.st_ino;
  facts.size_bytes = info.st_size;
  facts.writable = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  if (S_ISDIR(info.st_mode)) {
    facts.kind = path_kind::folder;
  } else if (!S_ISREG(info.st_mode)) {
    facts.kind = path_kind::other;
  } else if (access(path.c_str(), R_OK) != 0) {
    facts.kind = path_kind::unreadable;
    facts.error = errno;
  } else {
    facts.kind = path_kind::file;
  }
  return facts;
}

std::optional<std::vector<std::string>> list_folder(const std::string &path, int &error) {
  DIR *listing = opendir(path.c_str());
  if (listing == nullptr) {
    error = errno;
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent *entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  return names;
}

int make_folders(const std::string &path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) return 0;
  }
}

std::optional<unsigned char> first_byte(const std::string &path) {
  const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  unsigned char byte = 0;
  const ssize_t got = retry_on_interrupt([&] { return read(file, &byte, 1); });
  close(file);
  if (got != 1) return std::nullopt;
  return byte;
}

bool folder_disk_full(int folder) {
  struct statvfs info = {};
  return fstatvfs(folder, &info) == 0 && info.f_bavail * info.f_frsize < 64 * 1024;
}
