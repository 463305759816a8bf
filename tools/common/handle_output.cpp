#include "tools/common/handle_output.h"

#include <span>
#include <string>

// A write that puts fewer bytes than asked means the disk is full: no point in trying again.
// Nothing is written for an empty text, since an empty 40h call would cut the file.
bool write_text(dos_handle handle, std::string_view text) {
  if (text.empty()) return true;
  const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
  const dos_result written = dos_write(handle, std::span<const uint8_t>(bytes, text.size()));
  return written.ok() && written.value == text.size();
}

void write_error_line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  write_text(stderr_handle, line);
}
