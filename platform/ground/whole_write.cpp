/*
 * Writes a view out piece by piece, dropping from its front what each write took.
 */
#include "platform/ground/whole_write.h"

#include <unistd.h>

#include <cerrno>

#include "platform/ground/interrupt_retry.h"

bool write_whole(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put =
        retry_on_interrupt([&] { return write(descriptor, bytes.data(), bytes.size()); });
    if (put < 0) return false;
    if (put == 0) {
      errno = ENOSPC; // a file that takes nothing more is full
      return false;
    }
    // After 3 of 10 bytes, the next write starts at byte 3 with 7 left.
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}
