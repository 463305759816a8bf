// Looking at the host paths a user names on the command line.

#include "platform/host/host_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/ground/folder_listing.h"
#include "platform/ground/interrupt_retry.h"

path_facts look_at_path(const std::string &path) {
  path_facts facts;
  struct stat info = {};
  if (stat(path.c_str(), &info) != 0) {
    // Saved first, since the lstat below may overwrite errno.
    facts.error = errno;
    facts.kind = errno == ENOENT || errno == ENOTDIR ? path_kind::missing : path_kind::unreadable;
    struct stat link = {};
    if (facts.error == ENOENT && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      facts.broken_link = true;
      // Some file systems report size 0 for a link, hence 4096. readlink adds no NUL, so its count
      // sets the length: a 5-byte target gets a 6-byte buffer, cut back to 5.
      std::string target(static_cast<size_t>(link.st_size > 0 ? link.st_size : 4096) + 1, '\0');
      const ssize_t got = readlink(path.c_str(), target.data(), target.size());
      target.resize(got > 0 ? static_cast<size_t>(got) : 0);
      facts.link_target = target;
    }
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

// Names "a" and "bc" come back as a, NUL, b, c, NUL; an empty folder gives an empty string, not
// nullopt.
std::optional<std::string> list_folder(const std::string &path, int &error) {
  std::string names;
  if (!list_folder_names(AT_FDCWD, path.c_str(), [&](std::string_view name) {
        (names += name) += '\0';
        return true;
      })) {
    error = errno;
    return std::nullopt;
  }
  return names;
}

int make_folders(const std::string &path) {
  // Works from the top down: "/a/b" makes "/a", then "/a/b", where npos takes the whole path and
  // ends the loop. The search starts at 1 to pass over a leading slash.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) return 0;
  }
}

std::optional<std::string> file_start(const std::string &path, size_t bytes) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
  const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  std::string start(bytes, '\0');
  size_t got = 0;
  while (got < bytes) {
    const ssize_t read_now =
        retry_on_interrupt([&] { return read(file, start.data() + got, bytes - got); });
    if (read_now <= 0) break;
    got += static_cast<size_t>(read_now);
  }
  close(file);
  start.resize(got);
  return start;
}

int folder_write_refusal(const std::string &path) {
  std::string folder = path.empty() ? std::string(".") : path;
  // Climbs while the path is missing: with only "out" there, "out/new/x" is judged by "out", a
  // bare "new" by "." and "/new" by "/".
  for (;;) {
    struct stat info = {};
    if (stat(folder.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return ENOTDIR;
      struct statvfs volume = {};
      if (statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) return EROFS;
      // Making an entry needs both write and search permission, tested here for the effective ids.
      if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
      return 0;
    }
    if (errno != ENOENT) return errno;
    // Without this, "a/b/" would lose just its slash and name the same folder again.
    while (folder.size() > 1 && folder.ends_with('/'))
      folder.pop_back();
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) {
      folder.assign(1, '.');
    } else {
      folder.resize(slash == 0 ? 1 : slash);
    }
  }
}

std::string scratch_folder() {
  const char *named = std::getenv("TMPDIR");
  return named != nullptr && named[0] == '/' ? std::string(named) : std::string("/tmp");
}

bool folder_disk_full(int folder) {
  struct statvfs info = {};
  // With 4096-byte fragments, 15 free ones (61440 bytes) count as full and 16 do not; a failed
  // query counts as not full.
  return fstatvfs(folder, &info) == 0 && info.f_bavail * info.f_frsize < 64 * 1024;
}
