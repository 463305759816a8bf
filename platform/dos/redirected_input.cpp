// The standard input a program was given, when it is not a terminal: read as DOS reads a
// redirected input, except that a lone LF (one not after a CR) reads as CR LF. So a line
// from `echo` or a here-document ends as a typed line does, and its LF is the next key.

#include "platform/dos/redirected_input.h"

#include <unistd.h>

#include <algorithm>

#include "platform/bios/ending_signal.h"
#include "platform/dos/dos_host_errors.h"
#include "platform/dos/handle_table.h"
#include "platform/dos/host_descriptors.h"
#include "platform/ground/interrupt_retry.h"

namespace {

constexpr uint8_t carriage_return = 0x0D;
constexpr uint8_t line_feed = 0x0A;

} // namespace

bool reads_as_redirected_input(const open_file &file) {
  return file.kind == open_kind::standard && file.standard.slot == stdin_handle;
}

// The buffer is filled unless the end comes first, as for a file. Every byte read may become
// two, so no more than half the room left is asked of the host; with one byte of room left, the
// LF after an added CR is held for the next read.
dos_result read_redirected_input(open_file &file, std::span<uint8_t> buffer) {
  redirected_input_part &input = file.standard.input;
  size_t count = 0;
  if (input.lf_held && !buffer.empty()) {
    buffer[count++] = line_feed;
    input.lf_held = false;
  }
  uint8_t chunk[256];
  while (count < buffer.size()) {
    const size_t room = buffer.size() - count;
    const size_t asked = std::min(sizeof chunk, std::max<size_t>(room / 2, 1));
    const ssize_t got = retry_until_ending([&] { return read(file.descriptor, chunk, asked); });
    if (got < 0) {
      if (count > 0) break;
      return dos_failure_of_errno(errno, host_step::read, is_character_device(file.descriptor));
    }
    if (got == 0) break;
    for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
      const uint8_t byte = chunk[i];
      if (byte == line_feed && !input.after_cr) {
        buffer[count++] = carriage_return;
        if (count == buffer.size()) {
          input.lf_held = true;
          input.after_cr = false;
          continue;
        }
      }
      buffer[count++] = byte;
      input.after_cr = byte == carriage_return;
    }
  }
  return dos_value(static_cast<uint32_t>(count));
}
