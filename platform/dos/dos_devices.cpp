// Character devices: the device information word and output status (44h), and reading
// and writing the console and the null device. CON reads keys and writes through the console's
// teletype, as the DOS console device does; NUL reads nothing and takes everything; AUX, PRN,
// COMn and LPTn are not attached, so every transfer on them raises the critical error "not
// ready".

#include "platform/dos/dos_devices.h"

#include <fcntl.h>

#include "platform/bios.h"
#include "platform/bios/console_direct.h"
#include "platform/bios/terminal.h"
#include "platform/dos/console_bytes.h"
#include "platform/dos/handle_table.h"
#include "platform/dos/host_descriptors.h"
#include "platform/dos/planned_faults.h"
#include "platform/dos/pretended_console.h"

namespace {

// The drive that a standard handle on a file or a pipe is told to be on.
constexpr uint16_t standard_file_drive = 2; // C:

// Word 44h/0 of a standard handle: the console, the null device, another device, or a file
// (regular files and pipes alike, as a DOS pipe is a file) on drive C:.
uint16_t standard_device_word(const open_file &file, bool console) {
  constexpr uint16_t console_word =
      device_is_character | device_is_console_input | device_is_console_output;
  if (console) return console_word;
  if (file.standard.is_null) return device_is_character | device_is_null;
  if (is_character_device(file.descriptor)) return device_is_character;
  return standard_file_drive;
}

uint16_t device_word_of(const open_file &file, bool console) {
  uint16_t raw = file.device.raw ? device_raw_mode : 0;
  switch (file.kind) {
  case open_kind::disk_file:
    return file.disk.drive & 0x3F;
  case open_kind::standard: {
    uint16_t word = standard_device_word(file, console);
    return (word & device_is_character) != 0 ? static_cast<uint16_t>(word | raw) : word;
  }
  case open_kind::console_device:
    return device_is_character | device_is_console_input | device_is_console_output | raw;
  case open_kind::null_device:
    return device_is_character | device_is_null | raw;
  case open_kind::absent_device:
    return device_is_character | raw;
  }
  return 0;
}

// Raw mode fills the buffer key by key; cooked mode echoes and ends the line at CR, adding LF.
dos_result read_console(bool raw, std::span<uint8_t> buffer) {
  size_t count = 0;
  while (count < buffer.size()) {
    uint8_t byte = console_read_byte();
    buffer[count++] = byte;
    if (raw) continue;
    screen_teletype(byte);
    if (byte == '\r') {
      screen_teletype('\n');
      if (count < buffer.size()) buffer[count++] = '\n';
      break;
    }
  }
  return dos_value(static_cast<uint32_t>(count));
}

} // namespace

open_file device_file(device_kind kind, uint8_t access) {
  open_file file;
  file.access = access;
  if (kind == device_kind::console) {
    file.kind = open_kind::console_device;
  } else if (kind == device_kind::null) {
    file.kind = open_kind::null_device;
    file.descriptor = open("/dev/null", O_RDWR | O_CLOEXEC);
  } else {
    file.kind = open_kind::absent_device;
  }
  return file;
}

bool handle_is_console(dos_handle handle) {
  const open_file *file = file_of_handle(handle);
  if (file == nullptr) return false;
  if (file->kind == open_kind::console_device) return true;
  if (file->kind != open_kind::standard) return false;
  return pretends_console(file->standard.slot) || file->standard.is_terminal;
}

dos_result dos_device_info(dos_handle handle) {
  if (auto planned = planned_failure(dos_service::device_info)) return *planned;
  const open_file *file = file_of_handle(handle);
  if (file == nullptr) return dos_failure(dos_error::invalid_handle);
  return dos_value(device_word_of(*file, handle_is_console(handle)));
}

// Only the raw-mode bit of a device can be changed; a disk file takes the call and keeps its word.
dos_result dos_set_device_info(dos_handle handle, uint16_t word) {
  if (auto planned = planned_failure(dos_service::set_device_info)) return *planned;
  open_file *file = file_of_handle(handle);
  if (file == nullptr) return dos_failure(dos_error::invalid_handle);
  if ((device_word_of(*file, handle_is_console(handle)) & device_is_character) != 0)
    file->device.raw = (word & device_raw_mode) != 0;
  return {};
}

// A device that is not attached answers "not ready" (00h); everything else takes output (FFh).
dos_result dos_output_status(dos_handle handle) {
  const open_file *file = file_of_handle(handle);
  if (file == nullptr) return dos_failure(dos_error::invalid_handle);
  return dos_value(file->kind == open_kind::absent_device ? 0x00 : 0xFF);
}

dos_result read_device(open_file &file, bool console, std::span<uint8_t> buffer) {
  if (file.kind == open_kind::absent_device) return dos_critical(critical_error::not_ready, true);
  if (file.kind == open_kind::null_device) return {};
  if (console) return read_console(file.device.raw, buffer);
  return dos_failure(dos_error::invalid_function);
}

dos_result write_device(open_file &file, bool console, std::span<const uint8_t> bytes) {
  if (file.kind == open_kind::absent_device) return dos_critical(critical_error::not_ready, true);
  const dos_result result = dos_value(static_cast<uint32_t>(bytes.size()));
  if (file.kind == open_kind::null_device) return result;
  if (!console) return dos_failure(dos_error::invalid_function);
  // A program that never took the console over (the interpreter, the SAP tool) has no screen
  // on the terminal: what it writes to the console goes straight to the terminal.
  if (file.standard.is_terminal && terminal_descriptor() < 0) {
    console_write_direct(file.descriptor, bytes);
    return result;
  }
  for (uint8_t byte : bytes)
    screen_teletype(byte);
  return result;
}
