#pragma once
// Opening a host path beneath a drive folder's descriptor, confined by the kernel.

#include <string>

/// Open `path` beneath the folder descriptor `root`: openat2 with RESOLVE_BENEATH and
/// RESOLVE_NO_MAGICLINKS, or where the kernel lacks it a walk of openat calls with O_NOFOLLOW.
/// O_CLOEXEC is always added. The descriptor, or -1 with errno set (EXDEV or ELOOP for a path
/// that would leave the folder).
int open_beneath(int root, const std::string &path, int flags, unsigned mode = 0);

/// The folder part and the last component of a path of a place ("." and the path when it has
/// no "/").
std::string folder_of_path(const std::string &path);
std::string last_of_path(const std::string &path);
