#pragma once
// The collection run's private folder on a memory file system, where the working folders go: the
// archive, the 1.4 MB dump and the image as the dialogue writes it then never touch the output
// medium, which receives the images alone.

#include <cstdint>
#include <string>
#include <vector>

struct memory_folder {
  int folder = -1;  // the private folder, open; -1 when there is none fit for the collection run
  int parent = -1;  // the folder it was made in, open
  std::string name; // its name there
  std::string path; // where it is, for the documentation's sake and for tests
};

/// Where the collection run's folder may be made, the first that serves taken: $XDG_RUNTIME_DIR
/// when it is set to a full path, then /dev/shm.
std::vector<std::string> memory_folder_places();
/// Make the collection run's folder on the first memory file system that serves: the user's runtime
/// folder ($XDG_RUNTIME_DIR: owned by the user, closed to others, not a link), then /dev/shm
/// (a sticky shared folder). The folder is made 0700 and checked after the making to be ours,
/// a folder, and closed to others. A file system is taken only with `room_bytes` free.
/// Nothing is made when none serves (`folder` stays -1).
memory_folder make_memory_folder(uint64_t room_bytes);
/// Remove the collection run's folder (its working folders are gone by then) and close it.
void remove_memory_folder(memory_folder &made);
