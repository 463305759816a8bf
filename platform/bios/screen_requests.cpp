/*
 * Keeps two independent flags without counting: several notes before a forget leave one request,
 * and a single forget clears it.
 */
#include "platform/bios/screen_requests.h"

#include <signal.h>

namespace {

struct screen_requests {
  // A handler may interrupt ordinary code here, so the type must be written whole.
  volatile sig_atomic_t resize = 0;
  volatile sig_atomic_t redraw = 0;
  bool watching_size = false;
};

screen_requests requests;

void on_window_change(int) { requests.resize = 1; }

} // namespace

void watch_window_resizes() {
  if (requests.watching_size) return;
  struct sigaction action = {};
  action.sa_handler = on_window_change;
  // Interrupted reads and writes resume instead of failing with EINTR; poll still fails that way.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);
  requests.watching_size = true;
}

bool resize_noted() { return requests.resize != 0; }
void note_resize() { requests.resize = 1; }
void forget_resize() { requests.resize = 0; }
bool redraw_noted() { return requests.redraw != 0; }
void note_redraw() { requests.redraw = 1; }
void forget_redraw() { requests.redraw = 0; }
