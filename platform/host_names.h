#pragma once
// Inside the platform layer only: how DOS names and handles meet the host.

#include <cstdint>
#include <string>
#include <string_view>

/// Where a DOS full name ("C:\DIR\GAME.FD") lies on the host. Components are matched exactly
/// first, else case-insensitively; a last component that does not exist gets its name in lower
/// case. `error` is a DOS error (3 for a missing directory, 0Fh for a drive that does not
/// exist) and `path` is empty then. `read_only_drive` is set for Z:.
struct host_name {
  std::string path;
  uint16_t error = 0;
  bool read_only_drive = false;
};
host_name host_path_of(std::string_view full_name);

/// The host folder of a drive letter (C or Z), or "" when there is no such drive.
std::string host_folder_of_drive(char letter);

/// The host descriptor behind a DOS handle, or -1 when the handle is not open.
int host_descriptor_of(uint16_t handle);
