#include "platform/bios/terminal_output.h"

#include <unistd.h>

#include "platform/host_call.h"

void terminal_write(int descriptor, const char *bytes, size_t length) {
  while (length > 0) {
    const ssize_t written = retry_on_interrupt([&] { return write(descriptor, bytes, length); });
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}
