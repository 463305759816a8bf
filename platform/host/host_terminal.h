#pragma once
// What the collection form needs of its standard streams and the clock: whole writes,
// whether standard error is a terminal and how wide, a monotonic time.

#include <cstdint>

#include "platform/ground/whole_write.h"
/// Whether standard output is a pipe or a socket: its bytes reach their end later, in their
/// reader's time, so a terminal it may end at cannot be shared with anything drawn meanwhile.
bool output_stream_is_pipe();
/// Whether standard error is a terminal.
bool error_stream_is_terminal();
/// The columns of the terminal on standard error, 80 when it does not tell.
int error_stream_columns();
/// Milliseconds of a monotonic clock.
int64_t monotonic_ms();
/// Wait until one of the descriptors can be read, at most `timeout_ms`; each flag says which.
void wait_for_input(int first, bool &first_ready, int second, bool &second_ready, int timeout_ms);
/// Read and drop what a wake-up pipe holds.
void drain_wake_pipe(int descriptor);
/// A pipe whose write end wakes the main loop: {read, write} ends, non-blocking, or -1s.
struct wake_pipe {
  int read_end = -1;
  int write_end = -1;
};
wake_pipe make_wake_pipe();
/// One byte to the wake pipe.
void wake(const wake_pipe &pipe);
/// The processors online.
int processors_online();
/// How many descriptors the process may hold, its soft limit raised to the hard one first.
long descriptors_allowed();
