#pragma once
// What a host path names, for the collection form: its kind and identity, a folder's names.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

enum class path_kind { missing, file, folder, other, unreadable };

struct path_facts {
  path_kind kind = path_kind::missing;
  int error = 0;    // errno of a failed look, for `missing` and `unreadable`
  dev_t device = 0; // identity of what the path leads to (links followed)
  ino_t inode = 0;
  off_t size_bytes = 0;
  bool writable = false;    // some write permission bit is set
  bool broken_link = false; // `missing` because the path is a link to nothing
  std::string link_target;  // what that link names
};

/// Follow the path, links included, and say what it leads to.
path_facts look_at_path(const std::string &path);
/// The names directly in a folder (not "." or ".."), in no order, each ended by a NUL in one
/// string (a folder of thousands of files listed in one piece); nothing when it cannot be
/// listed, with errno kept in `error`.
std::optional<std::string> list_folder(const std::string &path, int &error);
/// Make a folder and its missing parents; 0 or the errno of the step that failed.
int make_folders(const std::string &path);
/// Up to `bytes` bytes from the start of a file (an archive's header), or nothing.
std::optional<std::string> file_start(const std::string &path, size_t bytes);
/// Why files could not be made in a folder, found without making one: 0 when they could, else
/// EROFS, EACCES, ENOTDIR or ENOENT. A missing folder that make_folders would make is judged by
/// the first of its parents that is there.
int folder_write_refusal(const std::string &path);
/// The folder for scratch files: TMPDIR's, else /tmp.
std::string scratch_folder();
/// Whether the file system of a folder has less room left than one 64 KiB write of the tool.
bool folder_disk_full(int folder);
