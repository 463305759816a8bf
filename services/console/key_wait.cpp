// The key wait: one key from the BIOS keyboard, or one byte of a redirected standard input.

#include "services/console/key_wait.h"

#include <cstdint>
#include <span>
#include <string>

#include "platform/dos.h"
#include "services/base/program_stop.h"
#include "services/console/bios_keys.h"
#include "services/console/console_output.h"

namespace {

// Extended keys and Ctrl-Break give the byte 0; the enhanced keyboard's own keys are dropped
// and the wait goes on, as the standard keyboard never gives them.
std::string wait_console_key() {
  for (;;) {
    bios_key key = bios_read_key();
    if (!key_is_extended(key)) return std::string(1, static_cast<char>(key_character(key)));
    uint8_t scan = key_scan(key);
    if (key == 0x0000 || key_is_standard_extended(scan)) return std::string(1, '\0');
  }
}

} // namespace

std::string wait_key() {
  if (handle_is_console_device(stdin_handle, device_is_console_input)) return wait_console_key();
  uint8_t byte = 0;
  dos_result read = dos_read(stdin_handle, std::span<uint8_t>(&byte, 1));
  if (!read.ok() || read.value == 0) end_program();
  return std::string(1, static_cast<char>(byte));
}
