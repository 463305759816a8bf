#include "platform/bios/host_write_timing.h"

#include <time.h>

namespace {

constexpr long slow_write_ns = 16'000'000;

struct write_timing {
  long began_ns = 0; // when the last host write of a file began (0: none since)
  bool slow = false; // whether one took a frame
};

write_timing timing;

long coarse_now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

} // namespace

void note_host_write_begun() { timing.began_ns = coarse_now_ns(); }

void note_host_write_ended() {
  if (timing.began_ns == 0) return;
  timing.slow = timing.slow || coarse_now_ns() - timing.began_ns >= slow_write_ns;
  timing.began_ns = 0;
}

bool host_writes_slow() { return timing.slow; }
