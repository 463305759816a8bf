// Character devices: names, the device information word and output status (44h), and reading
// and writing the console and the null device. CON reads keys and writes through the console's
// teletype, as the DOS console device does; NUL reads nothing and takes everything; AUX, PRN,
// COMn and LPTn are not attached, so every transfer on them raises the critical error "not
// ready".

#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/bios.h"
#include "platform/console/console_direct.h"
#include "platform/console/cp437.h"
#include "platform/dos/dos_devices.h"
#include "platform/dos/dos_files_internal.h"

// An extended key gives two bytes through DOS, 00h and then its scan code on the next call;
// a character typed as E0h (its scan code 0) is that character.
namespace {
std::optional<uint8_t> pending_scan_code;
}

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

bool is_host_null_device(int descriptor) {
  struct stat info, null_info;
  return fstat(descriptor, &info) == 0 && S_ISCHR(info.st_mode) &&
         stat("/dev/null", &null_info) == 0 && info.st_rdev == null_info.st_rdev;
}

namespace {

// The name part of the last component, up to its dot, upper-cased.
std::string device_part_of(std::string_view full_name) {
  full_name = full_name.substr(0, full_name.find('\0'));
  size_t start = full_name.find_last_of("\\/:");
  std::string_view last = start == std::string_view::npos ? full_name : full_name.substr(start + 1);
  std::string part(last.substr(0, last.find('.')));
  for (char &c : part)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return part;
}

// Word 44h/0 of a standard handle: the console, the null device, another device, or a file
// (regular files and pipes alike, as a DOS pipe is a file) on drive C:.
uint16_t standard_device_word(const open_file &file, bool console) {
  constexpr uint16_t console_word =
      device_is_character | device_is_console_input | device_is_console_output;
  if (console) return console_word;
  if (file.is_null) return device_is_character | device_is_null;
  struct stat info;
  if (fstat(file.descriptor, &info) == 0 && S_ISCHR(info.st_mode)) return device_is_character;
  return file.drive;
}

uint16_t device_word_of(const open_file &file, bool console) {
  uint16_t raw = file.raw ? device_raw_mode : 0;
  switch (file.kind) {
  case open_kind::disk_file:
    return file.drive & 0x3F;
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
  dos_result result;
  result.value = static_cast<uint32_t>(count);
  return result;
}

} // namespace

device_kind device_of_name(std::string_view full_name) {
  static constexpr std::array<std::string_view, 9> absent = {"AUX",  "PRN",  "COM1", "COM2", "COM3",
                                                             "COM4", "LPT1", "LPT2", "LPT3"};
  std::string part = device_part_of(full_name);
  if (part == "CON") return device_kind::console;
  if (part == "NUL") return device_kind::null;
  for (std::string_view name : absent)
    if (part == name) return device_kind::absent;
  return device_kind::none;
}

open_file device_file(device_kind kind, uint8_t access) {
  open_file file;
  file.access = access;
  file.drive = 0;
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

bool handle_is_console(uint16_t handle) {
  const open_file *file = file_of_handle(handle);
  if (file == nullptr) return false;
  if (file->kind == open_kind::console_device) return true;
  if (file->kind != open_kind::standard) return false;
  return pretends_console(file->standard_slot) || file->is_terminal;
}

dos_result dos_device_info(dos_handle handle) {
  if (auto planned = planned_failure(dos_service::device_info)) return *planned;
  const open_file *file = file_of_handle(handle);
  if (file == nullptr) return dos_failure(dos_error::invalid_handle);
  dos_result result;
  result.value = device_word_of(*file, handle_is_console(handle));
  return result;
}

// Only the raw-mode bit of a device can be changed; a disk file takes the call and keeps its word.
dos_result dos_set_device_info(dos_handle handle, uint16_t word) {
  if (auto planned = planned_failure(dos_service::set_device_info)) return *planned;
  open_file *file = file_of_handle(handle);
  if (file == nullptr) return dos_failure(dos_error::invalid_handle);
  if ((device_word_of(*file, handle_is_console(handle)) & device_is_character) != 0)
    file->raw = (word & device_raw_mode) != 0;
  return {};
}

// A device that is not attached answers "not ready" (00h); everything else takes output (FFh).
dos_result dos_output_status(dos_handle handle) {
  const open_file *file = file_of_handle(handle);
  if (file == nullptr) return dos_failure(dos_error::invalid_handle);
  dos_result result;
  result.value = file->kind == open_kind::absent_device ? 0x00 : 0xFF;
  return result;
}

dos_result read_device(open_file &file, bool console, std::span<uint8_t> buffer) {
  if (file.kind == open_kind::absent_device) return dos_critical(critical_error::not_ready, true);
  if (file.kind == open_kind::null_device) return {};
  if (console) return read_console(file.raw, buffer);
  return dos_failure(dos_error::invalid_function);
}

dos_result write_device(open_file &file, bool console, std::span<const uint8_t> bytes) {
  if (file.kind == open_kind::absent_device) return dos_critical(critical_error::not_ready, true);
  dos_result result;
  result.value = static_cast<uint32_t>(bytes.size());
  if (file.kind == open_kind::null_device) return result;
  if (!console) return dos_failure(dos_error::invalid_function);
  // A program that never took the console over (the interpreter, the SAP tool) has no screen
  // on the terminal: what it writes to the console goes straight to the terminal.
  if (file.is_terminal && terminal_descriptor() < 0) {
    console_write_direct(file.descriptor, bytes);
    return result;
  }
  for (uint8_t byte : bytes)
    screen_teletype(byte);
  return result;
}
