/*
 * Gathers terminal output in one fixed buffer so that many small changes leave in few writes.
 * Callers bracket a change with batch_begin_change and batch_end_change; the latter appends the
 * bytes and sends them if the oldest has waited a frame, else arms a one-shot SIGALRM timer whose
 * handler sends them. Main code and handler share the static batch, and in_change keeps the
 * handler out during a bracketed change or batch_send.
 */
#include "platform/console/output_batch.h"

#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <cstring>

#include "platform/console/terminal_output.h"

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
  volatile sig_atomic_t cursor_row = 0; // where the timer leaves the cursor, from 0
  volatile sig_atomic_t cursor_column = 0;
  volatile sig_atomic_t descriptor = -1;
  long oldest_ns = 0; // when the first waiting byte came
  bool handler_set = false;
};

output_batch batch;

// Monotonic, so setting the wall clock cannot upset the age of the waiting bytes.
long now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

void write_out(const char *bytes, size_t length) {
  if (batch.descriptor >= 0) terminal_write(batch.descriptor, bytes, length);
}

// "ESC [ row ; column H" without the C library, for the signal handler.
size_t format_cursor_move(char *out, int row, int column) {
  size_t at = 0;
  auto put_number = [&](int number) {
    char digits[8];
    size_t count = 0;
    do {
      // Digits come out lowest first: row 11 is sent as 12, stored as '2', '1' and copied out
      // backwards.
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0 && count < sizeof digits);
    while (count > 0)
      out[at++] = digits[--count];
  };
  out[at++] = '\x1b';
  out[at++] = '[';
  put_number(row + 1);
  out[at++] = ';';
  put_number(column + 1);
  out[at++] = 'H';
  return at;
}

void send_waiting() {
  write_out(batch.bytes, static_cast<size_t>(batch.length));
  batch.length = 0;
}

void on_timer(int) {
  batch.timer_armed = 0;
  // A change under way is left alone; with timer_armed already cleared, batch_end_change can arm a
  // new timer for its bytes.
  if (batch.in_change || batch.length == 0) return;
  send_waiting();
  char move[24];
  if (batch.cursor_row >= 0)
    write_out(move, format_cursor_move(move, batch.cursor_row, batch.cursor_column));
  batch.sent_by_timer = 1;
}

void arm_timer() {
  // A running timer is not restarted, so steady changes cannot keep pushing the send back.
  if (batch.timer_armed) return;
  if (!batch.handler_set) {
    struct sigaction action = {};
    action.sa_handler = on_timer;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    batch.handler_set = true;
  }
  itimerval once{};
  once.it_value.tv_usec = timer_us;
  // Set before the timer starts, or a signal arriving in between would have its clearing
  // overwritten.
  batch.timer_armed = 1;
  setitimer(ITIMER_REAL, &once, nullptr);
}

void add(std::string_view bytes) {
  if (bytes.empty()) return;
  // What waits goes out first to keep the order: with 4000 bytes waiting, 200 more would make
  // 4200, so the 4000 are sent and the 200 start a new batch.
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

void batch_end_change(std::string_view bytes, screen_position cursor) {
  add(bytes);
  batch.cursor_row = cursor.row;
  batch.cursor_column = cursor.column;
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

// Reading clears the flag, so a send by the timer is reported once.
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
