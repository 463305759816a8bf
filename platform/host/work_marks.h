#pragma once
// The mark inside each working folder that says whose it is: the collection run's pid and the time
// its process started, so that a later collection run can tell a folder left by a killed one (its
// process gone) from a running collection run's and from anything else of a look-alike name.

#include <string>

/// The mark's name inside a working folder.
inline constexpr char work_mark_name[] = ".koveltra-mark";

/// Write this process's mark into the working folder open as `folder`; 0 or the errno.
int write_work_mark(int folder);
/// Remove, in the folder at `parent`, every working folder that a collection run left when it was
/// killed: a folder (never a link) named as a working folder, owned by this user, holding this
/// user's mark whose process is gone; and, alike, every memory folder of a killed collection run
/// with the working folders in it; an image's copy (".koveltra-PID-N.fd", this user's, with no
/// other name) whose collection run's process is gone is removed too, not counted. Anything else is
/// left alone. How many working folders were removed.
int remove_leftover_work_folders(const std::string &parent);
