// The noted ending signal and its answer. The handler only stores the number; everything the
// end needs (closing files, waiting for a child, giving the terminal back) runs later, in the
// program's own flow, where it may call anything.

#include "platform/bios/ending_signal.h"

#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <time.h>

namespace {

volatile sig_atomic_t noted = 0;
bool answered = false;
ending_handler handler = nullptr;

} // namespace

void note_ending_signal(int signal_number) {
  if (noted == 0) noted = signal_number;
}

int ending_signal() { return noted; }

void set_ending_handler(ending_handler new_handler) { handler = new_handler; }

void set_default_ending_handler(ending_handler default_handler) {
  if (handler == nullptr) handler = default_handler;
}

void answer_ending_signal() {
  if (noted == 0 || answered) return;
  answered = true;
  if (handler != nullptr) handler(noted);
}

// Signals are held off from the look to the wait, and ppoll lets them in only as it waits: one
// that comes in between interrupts the wait instead of being missed by it.
int poll_until_ending(pollfd *watched, unsigned long count, int timeout_ms, bool (*woken)()) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  int ready = -1;
  if (noted != 0 || (woken != nullptr && woken())) {
    errno = EINTR;
  } else {
    timespec timeout{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1'000'000};
    ready = ppoll(watched, count, timeout_ms < 0 ? nullptr : &timeout, &before);
  }
  const int error = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return ready;
}

void forget_ending_signal() {
  noted = 0;
  answered = false;
}
