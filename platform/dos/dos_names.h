#pragma once
// DOS names on the host: a full name found beneath a drive's folder, links followed only inside.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/host_descriptors.h"

#include "platform/dos/dos_device_names.h"

/// Where a DOS name lies on the host: a path beneath the folder of drive C: or Z:, made of host
/// names with no symlink and no ".." in it (the walk has followed every link on the way, and
/// only into C: or Z:). The folder the walk reached is held open: the file is opened, made,
/// cut and removed through that descriptor (`open_in_place`), by its last name with no link
/// followed, so that a folder renamed or exchanged after the walk can never make the name
/// checked and the file written two files.
struct host_place {
  uint16_t error = 0;    // a DOS error; nothing else holds then
  std::string full_name; // the full DOS name (60h)
  device_kind device = device_kind::none;
  char drive = 'C';             // the drive folder the path lies beneath: C or Z
  int root = -1;                // its descriptor
  std::string path;             // "." for the folder itself
  bool exists = false;          // false: the last component is missing (a lower-case name here)
  bool read_only_drive = false; // reached drive Z:, directly or through a link into it
  // The folder the walk reached, held, and the last component in it ("." for the folder
  // itself): what every host call on the place goes through.
  std::shared_ptr<const held_descriptor> folder;
  std::string leaf;
  // The last component as named, before a link there was followed: what delete removes.
  int entry_root = -1;
  std::string entry_path;
  std::shared_ptr<const held_descriptor> entry_folder;
  std::string entry_leaf;
};

/// Open the place's last component in its held folder, never following a link there (O_PATH
/// included: a link found there gives -1 with ELOOP). O_CLOEXEC is added. -1 with errno.
int open_in_place(const host_place &place, int flags, unsigned mode = 0);

/// Resolve a typed DOS name (60h), then find it on the host component by component: the host
/// name that is exactly the DOS name, else the one host name equal to it but for the case of
/// A-Z; two or more such names and none exact give access denied (5). A missing directory gives
/// 3, a missing last component gets its name in lower case. A device name resolves only its
/// folder. A link whose target lies outside both drive folders gives 5.
host_place host_place_of(std::string_view dos_name);

/// The place of a host entry of a folder's place, its link followed as `host_place_of` does.
host_place host_place_of_entry(const host_place &folder, const std::string &host_entry);
