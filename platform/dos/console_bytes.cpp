// An extended key gives two bytes through DOS, 00h and then its scan code on the next call;
// a character typed as E0h (its scan code 0) is that character.

#include "platform/dos/console_bytes.h"

#include <optional>

#include "platform/bios.h"

namespace {

std::optional<uint8_t> pending_scan_code;

} // namespace

uint8_t console_read_byte() {
  if (pending_scan_code) {
    const uint8_t scan = *pending_scan_code;
    pending_scan_code.reset();
    return scan;
  }
  const bios_key key = bios_read_key();
  const auto character = static_cast<uint8_t>(key & 0xFF);
  const auto scan = static_cast<uint8_t>(key >> 8);
  if ((character == 0x00 || character == 0xE0) && scan != 0) {
    pending_scan_code = scan;
    return 0;
  }
  return character;
}

void console_forget_pending_byte() { pending_scan_code.reset(); }
