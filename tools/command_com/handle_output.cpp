/*
 * Writes text to a DOS handle piece by piece, going on with the remainder after a short write.
 */
#include "tools/command_com/handle_output.h"

#include <span>
#include <string>

bool write_text(dos_handle handle, std::string_view text) {
  const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
  while (!text.empty()) {
    const dos_result written = dos_write(handle, std::span<const uint8_t>(bytes, text.size()));
    // A successful write of 0 bytes also counts as a failure, as the loop would otherwise never
    // advance.
    if (!written.ok() || written.value == 0) return false;
    bytes += written.value;
    text.remove_prefix(written.value);
  }
  return true;
}

void write_error_line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  write_text(stderr_handle, line);
}
