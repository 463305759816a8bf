#pragma once
// Host descriptors as the DOS room holds and asks about them.

/// A host descriptor, closed with its holder.
struct held_descriptor {
  int descriptor = -1;
  explicit held_descriptor(int held) : descriptor(held) {}
  ~held_descriptor();
  held_descriptor(const held_descriptor &) = delete;
  held_descriptor &operator=(const held_descriptor &) = delete;
  bool open() const { return descriptor >= 0; }
};

/// Whether a host descriptor is a character device (a failure on it is a device's).
bool is_character_device(int descriptor);
/// Whether a host descriptor is the host's null device.
bool is_host_null_device(int descriptor);
