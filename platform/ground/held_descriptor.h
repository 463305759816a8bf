#pragma once
// A host descriptor held by a scope: closed when its holder goes, unless released first.

/// A host descriptor (or -1), closed with its holder.
struct held_descriptor {
  int descriptor = -1;
  explicit held_descriptor(int held) : descriptor(held) {}
  ~held_descriptor();
  held_descriptor(const held_descriptor &) = delete;
  held_descriptor &operator=(const held_descriptor &) = delete;
  bool open() const { return descriptor >= 0; }
  /// The descriptor, which the holder no longer closes.
  int release() {
    const int held = descriptor;
    descriptor = -1;
    return held;
  }
};
