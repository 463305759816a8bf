#pragma once
// The collection run's worker threads, started with the C library's own call so that one that
// cannot be had is an error number to report, not an exception.

#include <pthread.h>

#include <cstddef>

struct worker_thread {
  pthread_t id{};
  void (*work)(void *) = nullptr;
  void *argument = nullptr;
};

/// Start `work(argument)` on a new thread; 0 or the errno (EAGAIN: no thread to be had).
int start_worker_thread(worker_thread &thread, void (*work)(void *), void *argument);
/// Wait for a started thread to end.
void join_worker_thread(worker_thread &thread);
