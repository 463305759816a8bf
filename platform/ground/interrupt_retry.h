#pragma once
// The one rule for host calls that a signal can interrupt: call again on EINTR. Shared by every
// host room of the platform, and by nothing outside it.

#include <cerrno>

/// Calls `call` until it gives anything but -1 with errno EINTR; its last result.
template <typename Call> auto retry_on_interrupt(Call &&call) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}
