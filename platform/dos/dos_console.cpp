// DOS functions 06h, 0Ch and 4Ch: the console as a program reaches it through DOS.

#include "platform/dos/dos_console.h"

#include <unistd.h>

#include "platform/bios.h"
#include "platform/bios/ending_signal.h"
#include "platform/bios/terminal.h"
#include "platform/dos/console_bytes.h"
#include "platform/dos/dos_devices.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/handle_table.h"
#include "platform/ground/interrupt_retry.h"

namespace {

// A redirected standard input at its end gives Ctrl-Z, DOS's end-of-file mark.
dos_result read_redirected_byte() {
  open_file *file = file_of_handle(stdin_handle);
  if (file == nullptr || host_descriptor_of(stdin_handle) < 0)
    return dos_failure(dos_error::invalid_handle);
  uint8_t byte = 0;
  const dos_result taken = read_open_file(*file, false, std::span<uint8_t>(&byte, 1));
  if (!taken.ok()) return dos_failure(dos_error::general_failure);
  return dos_value(taken.value == 0 ? uint32_t{dos_end_of_file_mark} : byte);
}

// A key awaited with no echo follows a prompt (the fatal report's): the terminal shows the
// prompt's line from its start while it waits.
uint8_t read_console_key() {
  screen_show_line_from_start(true);
  uint8_t byte = 0;
  try {
    byte = console_read_byte();
  } catch (...) {
    screen_show_line_from_start(false);
    throw;
  }
  screen_show_line_from_start(false);
  return byte;
}

dos_result flush_and_read(uint8_t function) {
  bios_flush_keyboard();
  console_forget_pending_byte();
  switch (function) {
  case 0x00:
    return {};
  case 0x07:
    if (!handle_is_console(stdin_handle)) return read_redirected_byte();
    return dos_value(read_console_key());
  default:
    return dos_failure(dos_error::invalid_function);
  }
}

} // namespace

void dos_direct_output(uint8_t byte) {
  if (handle_is_console(stdout_handle)) {
    screen_teletype(byte);
  } else if (const int descriptor = host_descriptor_of(stdout_handle); descriptor >= 0) {
    (void)retry_until_ending([&] { return write(descriptor, &byte, 1); });
  }
  answer_ending_signal();
}

dos_result dos_flush_and_read(uint8_t function) {
  const dos_result result = flush_and_read(function);
  answer_ending_signal();
  return result;
}

// A signal noted and not yet answered ends the program now, the way its handler says.
void dos_exit(uint8_t code) {
  answer_ending_signal();
  terminal_give_back_for_good();
  _exit(code);
}
