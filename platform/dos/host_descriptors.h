#pragma once
// Host descriptors as the DOS room holds and asks about them.

#include <optional>
#include <string>
#include <vector>

/// A host descriptor, closed with its holder.
struct held_descriptor {
  int descriptor = -1;
  explicit held_descriptor(int held) : descriptor(held) {}
  ~held_descriptor();
  held_descriptor(const held_descriptor &) = delete;
  held_descriptor &operator=(const held_descriptor &) = delete;
  bool open() const { return descriptor >= 0; }
};

/// The names in the host folder behind `folder`, "." and ".." left out, in the host's order;
/// nothing (errno set) when the folder cannot be listed.
std::optional<std::vector<std::string>> host_folder_entries(int folder);

/// Whether a host descriptor is a character device (a failure on it is a device's).
bool is_character_device(int descriptor);
/// Whether a host descriptor is the host's null device.
bool is_host_null_device(int descriptor);
