// The standard streams, the clock and the main loop's wait of the collection form.

#include "platform/host/host_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/bios/terminal_size.h"
bool output_stream_is_pipe() {
  struct stat info = {};
  return fstat(STDOUT_FILENO, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

bool error_stream_is_terminal() { return isatty(STDERR_FILENO) == 1; }

int error_stream_columns() {
  const auto size = terminal_window_size(STDERR_FILENO);
  return size ? size->column : 80;
}

int64_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // 2 s and 345678901 ns give 2345: the part below a millisecond is cut off.
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void wait_for_input(int first, bool &first_ready, int second, bool &second_ready, int timeout_ms) {
  pollfd waits[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
  first_ready = second_ready = false;
  // A timeout and an interrupting signal alike leave both flags false.
  if (poll(waits, 2, timeout_ms) <= 0) return;
  // Hang-up and error count as well as data, so a pipe whose writers are gone is also reported
  // ready.
  first_ready = waits[0].revents != 0;
  second_ready = waits[1].revents != 0;
}

void drain_wake_pipe(int descriptor) {
  char chunk[256];
  // Relies on a non-blocking descriptor: once the pipe is empty, read fails instead of waiting.
  while (read(descriptor, chunk, sizeof chunk) > 0) {
  }
}

wake_pipe make_wake_pipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return {};
  return {ends[0], ends[1]};
}

void wake(const wake_pipe &pipe) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t put = write(pipe.write_end, &byte, 1); // a full pipe wakes too
}

int processors_online() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<int>(count) : 1;
}

long descriptors_allowed() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    // Read again, so that the result is the limit in force whether or not the raise worked.
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  // RLIM_INFINITY does not fit a long, so 1048576 stands in for it.
  return limit.rlim_cur == RLIM_INFINITY ? 1L << 20 : static_cast<long>(limit.rlim_cur);
}
