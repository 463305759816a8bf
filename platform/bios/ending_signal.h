#pragma once
// A signal that asks the program to end: noted by the signal handler, which does nothing else,
// and answered by the platform once the DOS or BIOS call during which it came has returned, by
// the handler the program set, as DOS calls a program's own Ctrl-Break handler on the way out
// of a call. Blocking waits end early once one is noted, so that the answer comes at once.

#include <cerrno>
#include <poll.h>

/// Note a signal; the first one is kept. Async-signal-safe.
void note_ending_signal(int signal_number);
/// The signal noted, 0 while none has come.
int ending_signal();

/// What the platform runs for a noted signal; it may end the program by not returning.
using ending_handler = void (*)(int signal_number);
/// Set the handler run for a noted signal, in place of the one set before (the platform's own
/// at start: the terminal given back, then the death the signal would have caused).
void set_ending_handler(ending_handler handler);
/// The platform's own handler, set unless the program has set one already.
void set_default_ending_handler(ending_handler handler);
/// Run the handler once for a noted signal: after a DOS or BIOS call, never inside one.
void answer_ending_signal();

/// Calls `call` until it gives anything but -1 with errno EINTR, but gives the interrupted
/// result once a signal has been noted: a read or write that waits on a pipe or a terminal
/// must not keep the program from ending.
template <typename Call> auto retry_until_ending(Call &&call) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR) || ending_signal() != 0) return result;
  }
}

/// poll, but with no gap between looking for a noted signal and the wait: -1 with errno EINTR
/// at once when a signal has been noted, or when one comes during the wait. `woken`, when
/// given, is asked in the same gap-free way: a signal handler's flag (a resize) that was set
/// after the caller last looked must not leave the wait to sleep on.
int poll_until_ending(pollfd *watched, unsigned long count, int timeout_ms,
                      bool (*woken)() = nullptr);

// --- Test builds ------------------------------------------------------------------------------

/// Forget a noted signal and its answer, as at a program's start.
void forget_ending_signal();
