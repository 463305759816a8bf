// The process's limits as the host has them.

#include "platform/host/host_limits.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/ground/interrupt_retry.h"

namespace {

// The first field of /proc/self/statm: the pages mapped; -1 when it cannot be read.
long long mapped_bytes() {
  const int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (file < 0) return -1;
  char text[128] = {};
  const ssize_t got = retry_on_interrupt([&] { return read(file, text, sizeof text - 1); });
  close(file);
  if (got <= 0) return -1;
  return std::strtoll(text, nullptr, 10) * sysconf(_SC_PAGESIZE);
}

} // namespace

long long address_space_left() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  const long long mapped = mapped_bytes();
  const long long allowed = static_cast<long long>(limit.rlim_cur);
  if (mapped < 0) return allowed / 2;
  return allowed > mapped ? allowed - mapped : 0;
}

long long file_size_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<long long>(limit.rlim_cur);
}

void use_thread_stacks_of(long bytes) {
  // The heap is one for all threads (share_one_memory_arena): a heap of each thread's own takes
  // 64 MiB of address space, and under a memory limit a few would leave no room for threads.
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  if (pthread_attr_setstacksize(&attributes, static_cast<size_t>(bytes)) == 0)
    pthread_setattr_default_np(&attributes);
  pthread_attr_destroy(&attributes);
}
