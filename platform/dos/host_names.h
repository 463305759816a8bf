#pragma once
// Inside the platform layer only: how DOS names and handles meet the host.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_files_internal.h"

/// A host descriptor, closed with its holder.
struct held_descriptor {
  int descriptor = -1;
  explicit held_descriptor(int held) : descriptor(held) {}
  ~held_descriptor();
  held_descriptor(const held_descriptor &) = delete;
  held_descriptor &operator=(const held_descriptor &) = delete;
  bool open() const { return descriptor >= 0; }
};

/// Where a DOS name lies on the host: a path beneath the folder of drive C: or Z:, made of host
/// names with no symlink and no ".." in it (the walk has followed every link on the way, and
/// only into C: or Z:). Every host call made with it goes through `open_beneath` from `root`,
/// so that what the kernel meets later, a link swapped in included, cannot lead outside.
struct host_place {
  uint16_t error = 0;    // a DOS error; nothing else holds then
  std::string full_name; // the full DOS name (60h)
  device_kind device = device_kind::none;
  char drive = 'C';             // the drive folder the path lies beneath: C or Z
  int root = -1;                // its descriptor
  std::string path;             // "." for the folder itself
  bool exists = false;          // false: the last component is missing (a lower-case name here)
  bool read_only_drive = false; // reached drive Z:, directly or through a link into it
  // The last component as named, before a link there was followed: what delete removes.
  int entry_root = -1;
  std::string entry_path;
};

/// Resolve a typed DOS name (60h), then find it on the host component by component: the host
/// name that is exactly the DOS name, else the one host name equal to it but for the case of
/// A-Z; two or more such names and none exact give access denied (5). A missing directory gives
/// 3, a missing last component gets its name in lower case. A device name resolves only its
/// folder. A link whose target lies outside both drive folders gives 5.
host_place host_place_of(std::string_view dos_name);

/// The place of a host entry of a folder's place, its link followed as `host_place_of` does.
host_place host_place_of_entry(const host_place &folder, const std::string &host_entry);

/// Open `path` beneath the folder descriptor `root`: openat2 with RESOLVE_BENEATH and
/// RESOLVE_NO_MAGICLINKS, or where the kernel lacks it a walk of openat calls with O_NOFOLLOW.
/// O_CLOEXEC is always added. The descriptor, or -1 with errno set (EXDEV or ELOOP for a path
/// that would leave the folder).
int open_beneath(int root, const std::string &path, int flags, unsigned mode = 0);

/// The folder part and the last component of a path of a place ("." and the path when it has
/// no "/").
std::string folder_of_path(const std::string &path);
std::string last_of_path(const std::string &path);

/// The host folder of a drive letter (C or Z), or "" when there is no such drive.
std::string host_folder_of_drive(char letter);

/// The descriptor of a drive's folder (C or Z), -1 when there is no such drive.
int drive_descriptor(char letter);

/// The host descriptor behind a DOS handle, or -1 when the handle is not open.
int host_descriptor_of(uint16_t handle);
