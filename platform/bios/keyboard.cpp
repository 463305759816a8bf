// The BIOS keyboard buffer, fed from the terminal in raw mode or by `keyboard_push_keys`.
//
// Bytes are read from the terminal one at a time and only while no key waits in the buffer, so
// that keys typed ahead stay in the terminal's own queue: whatever runs after this program gets
// the ones it did not read, as after a DOS program.

#include "platform/bios/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <vector>

#include "platform/bios/cursor_report.h"
#include "platform/bios/ending_signal.h"
#include "platform/bios/key_decoding.h"
#include "platform/bios/screen.h"
#include "platform/bios/terminal_charset.h"
#include "platform/ground/interrupt_retry.h"

namespace {

using clock_type = std::chrono::steady_clock;

// How long an ESC waits for the rest of an escape sequence before it counts as the Esc key.
constexpr std::chrono::milliseconds escape_wait{100};

// How long answers to cursor requests are still expected after the wait for them ended.
constexpr std::chrono::seconds late_answer_wait{5};

// With no terminal to wait on, an empty buffer gives Ctrl-C: the line editor and the key wait
// then end the run instead of hanging.
constexpr bios_key no_more_keys = 0x2E03;

struct keyboard_state {
  std::deque<bios_key> buffer;
  std::vector<uint8_t> pending; // the start of a key not yet complete
  clock_type::time_point pending_since;
  key_decoding_options options;
  int late_answers = 0; // status answers still due from the terminal
  clock_type::time_point late_answers_since;
  int descriptor = -1;      // the terminal keys are read from
  bool input_ended = false; // the terminal hung up or failed
};

keyboard_state keyboard;

// A late answer to a cursor request is the terminal's, never a key.
bool drop_late_answer() {
  if (keyboard_late_answers() == 0) return false;
  bool status = false;
  const size_t length = answer_at_start(keyboard.pending, status);
  if (length == 0) return false;
  keyboard.pending.erase(keyboard.pending.begin(),
                         keyboard.pending.begin() + static_cast<long>(length));
  if (status) --keyboard.late_answers;
  keyboard.pending_since = clock_type::now();
  return true;
}

void decode_pending(bool more_may_follow) {
  auto &pending = keyboard.pending;
  while (!pending.empty()) {
    if (drop_late_answer()) continue;
    decoded_key step = decode_key(pending, more_may_follow, keyboard.options);
    if (step.length == 0) return;
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(step.length));
    if (step.key) keyboard_push_keys({&*step.key, 1});
    keyboard.pending_since = clock_type::now();
  }
}

int remaining_escape_wait_ms() {
  auto waited = clock_type::now() - keyboard.pending_since;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(escape_wait - waited);
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Read from the terminal until one key is in the buffer; with `wait` clear, only what has
// already arrived.
void gather_key(bool wait) {
  const int descriptor = keyboard.descriptor;
  if (descriptor < 0 || keyboard.input_ended) return;
  while (keyboard.buffer.empty() && ending_signal() == 0) {
    screen_flush(); // the screen as it stands, before the program waits or reads
    // A resize followed there asks the terminal's cursor: the keys typed meanwhile, read with
    // its answer, are in the buffer now, and the wait would hold them until another key came.
    if (!keyboard.buffer.empty()) break;
    int timeout_ms = wait ? -1 : 0;
    if (!keyboard.pending.empty()) {
      int left_ms = remaining_escape_wait_ms();
      if (left_ms == 0) {
        decode_pending(false);
        continue;
      }
      if (wait) timeout_ms = left_ms;
    }
    pollfd watch{descriptor, POLLIN, 0};
    // Not retried in place: a signal (a resize, the batch's timer) sends the loop round again,
    // so that the screen is brought up to date before the wait goes on.
    int ready = poll_until_ending(&watch, 1, timeout_ms, screen_change_waiting);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && wait) continue;
    if (ready <= 0) return;
    uint8_t byte = 0;
    ssize_t got = retry_on_interrupt([&] { return read(descriptor, &byte, 1); });
    if (got < 0 && errno == EAGAIN) continue;
    if (got <= 0) {
      decode_pending(false);
      keyboard.input_ended = true;
      return;
    }
    if (keyboard.pending.empty()) keyboard.pending_since = clock_type::now();
    keyboard.pending.push_back(byte);
    decode_pending(true);
  }
}

} // namespace

bios_key bios_read_key() {
  if (keyboard.buffer.empty()) gather_key(true);
  answer_ending_signal();
  if (keyboard.buffer.empty()) return no_more_keys;
  bios_key key = keyboard.buffer.front();
  keyboard.buffer.pop_front();
  return key;
}

std::optional<bios_key> bios_peek_key() {
  if (keyboard.buffer.empty()) gather_key(false);
  if (keyboard.buffer.empty()) return std::nullopt;
  return keyboard.buffer.front();
}

void bios_flush_keyboard() {
  keyboard.buffer.clear();
  keyboard.pending.clear();
  if (keyboard.descriptor >= 0) tcflush(keyboard.descriptor, TCIFLUSH);
}

void keyboard_push_keys(std::span<const bios_key> keys) {
  keyboard.buffer.insert(keyboard.buffer.end(), keys.begin(), keys.end());
}

void keyboard_attach(int descriptor) { keyboard.descriptor = descriptor; }

void keyboard_take_terminal_bytes(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  if (keyboard.pending.empty()) keyboard.pending_since = clock_type::now();
  keyboard.pending.insert(keyboard.pending.end(), bytes.begin(), bytes.end());
  decode_pending(true);
}

void keyboard_expect_late_answers(int count) {
  keyboard.late_answers = count;
  keyboard.late_answers_since = clock_type::now();
}

int keyboard_late_answers() {
  if (keyboard.late_answers > 0 &&
      clock_type::now() - keyboard.late_answers_since > late_answer_wait)
    keyboard.late_answers = 0;
  return keyboard.late_answers;
}

void keyboard_set_erase_byte(uint8_t byte) { keyboard.options.erase_byte = byte; }

void keyboard_set_charset(const terminal_charset &charset) {
  keyboard.options.high_bytes = charset.utf8 ? nullptr : &charset.byte_of_high;
}
