#include "platform/bios/output_batch.h"

#include <signal.h>
#include <sys/random.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/bios/terminal_output.h"
#include "platform/ground/default_action.h"

namespace {

constexpr size_t batch_capacity = 4096;
constexpr long frame_ns = 16'000'000;
// The timer is the back-stop for a program that went quiet, so it waits a little longer than a
// frame: the check at each change normally sends first.
constexpr long timer_us = 20'000;

struct output_batch {
  char bytes[batch_capacity];
  volatile sig_atomic_t length = 0;
  volatile sig_atomic_t in_change = 0; // main code is between begin and end: hands off
  volatile sig_atomic_t timer_armed = 0;
  volatile sig_atomic_t sent_by_timer = 0;
  // What takes the terminal's cursor from where the batch leaves it to where it belongs, sent
  // by the timer after the batch. A move is at most some 17 bytes (CR, CUU and CHA with
  // five-digit numbers).
  char settle[32] = {};
  volatile sig_atomic_t settle_length = 0;
  volatile sig_atomic_t descriptor = -1;
  long oldest_ns = 0; // when the first waiting byte came
  bool timer_made = false;
  timer_t timer{};
  void *token = nullptr;        // the timer's signals carry it; a sent SIGALRM cannot know it
  struct sigaction before = {}; // what a SIGALRM that is not the timer's means
};

output_batch batch;

long now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

void write_out(const char *bytes, size_t length) {
  if (batch.descriptor >= 0) terminal_write(batch.descriptor, bytes, length);
}

void send_waiting() {
  write_out(batch.bytes, static_cast<size_t>(batch.length));
  batch.length = 0;
}

void send_on_timer() {
  batch.timer_armed = 0;
  if (batch.in_change || batch.length == 0) return;
  send_waiting();
  write_out(batch.settle, static_cast<size_t>(batch.settle_length));
  batch.sent_by_timer = 1;
}

// The timer's SIGALRM comes from the kernel's timer with its token; any other SIGALRM (from
// kill, alarm, timeout -s ALRM) goes to what was set before: it ends the program like any
// ending signal.
void on_alarm(int signal_number, siginfo_t *info, void *context) {
  if (info != nullptr && info->si_code == SI_TIMER && info->si_value.sival_ptr == batch.token &&
      batch.token != nullptr) {
    send_on_timer();
    return;
  }
  const struct sigaction &before = batch.before;
  if ((before.sa_flags & SA_SIGINFO) != 0) {
    before.sa_sigaction(signal_number, info, context);
  } else if (before.sa_handler == SIG_DFL) {
    take_default_action(SIGALRM);
  } else if (before.sa_handler != SIG_IGN) {
    before.sa_handler(signal_number);
  }
}

bool make_timer() {
  if (batch.timer_made) return true;
  unsigned char random[sizeof(uintptr_t)] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
    return false;
  uintptr_t token = 0;
  std::memcpy(&token, random, sizeof token);
  if (token == 0) token = 1;
  batch.token = reinterpret_cast<void *>(token);
  struct sigaction action = {};
  action.sa_sigaction = on_alarm;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGALRM, &action, &batch.before) != 0) return false;
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  event.sigev_value.sival_ptr = batch.token;
  if (timer_create(CLOCK_MONOTONIC, &event, &batch.timer) != 0) {
    sigaction(SIGALRM, &batch.before, nullptr);
    return false;
  }
  batch.timer_made = true;
  return true;
}

// Without a timer the batch still goes out at the next change, key read or wait.
void arm_timer() {
  if (batch.timer_armed || !make_timer()) return;
  itimerspec once{};
  once.it_value.tv_nsec = timer_us * 1000;
  batch.timer_armed = 1;
  timer_settime(batch.timer, 0, &once, nullptr);
}

void add(std::string_view bytes) {
  if (bytes.empty()) return;
  if (static_cast<size_t>(batch.length) + bytes.size() > batch_capacity) send_waiting();
  if (bytes.size() > batch_capacity) {
    write_out(bytes.data(), bytes.size());
    return;
  }
  if (batch.length == 0) batch.oldest_ns = now_ns();
  std::memcpy(batch.bytes + batch.length, bytes.data(), bytes.size());
  batch.length = batch.length + static_cast<sig_atomic_t>(bytes.size());
}

} // namespace

void batch_attach(int descriptor) {
  batch.length = 0;
  batch.sent_by_timer = 0;
  batch.descriptor = descriptor;
}

void batch_begin_change() { batch.in_change = 1; }

void batch_end_change(std::string_view bytes, std::string_view settle) {
  add(bytes);
  const size_t length = std::min(settle.size(), sizeof batch.settle);
  if (length > 0) std::memcpy(batch.settle, settle.data(), length);
  batch.settle_length = static_cast<sig_atomic_t>(length);
  batch.in_change = 0;
  if (batch.length == 0) return;
  if (now_ns() - batch.oldest_ns >= frame_ns) {
    batch_send();
    return;
  }
  arm_timer();
}

void batch_send(std::string_view bytes) {
  batch.in_change = 1;
  add(bytes);
  send_waiting();
  batch.in_change = 0;
}

bool batch_sent_by_timer() {
  if (!batch.sent_by_timer) return false;
  batch.sent_by_timer = 0;
  return true;
}

bool batch_waiting() { return batch.length > 0; }

void batch_discard() { batch.length = 0; }

void batch_send_in_handler() {
  if (!batch.in_change) send_waiting();
}
