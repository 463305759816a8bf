// The outcome channel of a dialogue child, and the in-memory files its parent reads back.

#include "platform/host/outcome_channel.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string>

#include "platform/ground/interrupt_retry.h"
#include "platform/ground/whole_write.h"

namespace {
int channel = -1;
}

void take_outcome_channel() {
  const std::string name(outcome_variable);
  const char *value = std::getenv(name.c_str());
  if (value == nullptr) return;
  const std::string_view text(value);
  int descriptor = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), descriptor);
  // 0-2 are the dialogue's own standard handles: never a channel.
  if (error == std::errc() && end == text.data() + text.size() && descriptor > 2 &&
      fcntl(descriptor, F_SETFD, FD_CLOEXEC) == 0)
    channel = descriptor;
  unsetenv(name.c_str());
}

void write_outcome_line(std::string_view line) {
  if (channel < 0) return;
  std::string record(line);
  record += '\n';
  write_whole(channel, record); // when it fails, the parent finds no ending line and says so
}

int make_capture_file(const char *purpose) { return memfd_create(purpose, MFD_CLOEXEC); }

std::string read_capture_file(int descriptor) {
  std::string text;
  char chunk[4096];
  off_t at = 0;
  for (;;) {
    const ssize_t got =
        retry_on_interrupt([&] { return pread(descriptor, chunk, sizeof chunk, at); });
    if (got <= 0) return text;
    text.append(chunk, static_cast<size_t>(got));
    at += got;
  }
}
