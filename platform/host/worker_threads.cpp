// Worker threads through pthread_create.

#include "platform/host/worker_threads.h"

namespace {

// Runs a plain function on a pthread; start_worker_thread hands over the caller's record itself,
// so it must stay in place and unchanged until join_worker_thread returns.
void *run_thread(void *record) {
  const worker_thread &thread = *static_cast<const worker_thread *>(record);
  thread.work(thread.argument);
  return nullptr;
}

} // namespace

int start_worker_thread(worker_thread &thread, void (*work)(void *), void *argument) {
  thread.work = work;
  thread.argument = argument;
  return pthread_create(&thread.id, nullptr, run_thread, &thread);
}

void join_worker_thread(worker_thread &thread) { pthread_join(thread.id, nullptr); }
