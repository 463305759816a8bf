#pragma once
// Running a program, or a function in a child process, on a pseudo-terminal: keys go in,
// what it writes is shown on a libvterm screen, which also answers its terminal requests.

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/vterm_screen.h"

struct pty_options {
  int rows = 25;
  int columns = 80;
  std::string folder;                   // the child's current directory; "" keeps the test's
  std::vector<std::string> environment; // "NAME=value" entries added to the test's environment
  bool answer_requests = true;          // false: a terminal that never answers "ESC [ 6 n"
  std::string screen_before;            // shown on the emulator before the child writes
  bool latin1 = false;             // the terminal's character set is ISO-8859-1 rather than UTF-8
  std::string typed_before_answer; // keys typed after the first request, before its answer
  bool dec_cursor_report = true;   // false: only "ESC [ 6 n" is answered, as tmux does
  int answer_delay_ms = 0;         // each answer sent that late, as from a loaded machine
};

struct pty_run {
  int master = -1;
  int slave = -1; // kept open, so the terminal's modes can be read even after the child ends
  pid_t child = -1;
  bool answer_requests = true;
  bool latin1 = false;
  std::string typed_before_answer;
  bool dec_cursor_report = true;
  int answer_delay_ms = 0;
  int wait_status = -1;     // as waitpid gives it, once the child has ended
  termios modes_at_start{}; // the terminal's modes before the child could change them
  std::string output;       // every byte the child wrote
  std::unique_ptr<vterm_screen> screen;
  ~pty_run(); // a child still running is killed
};

/// Start a built program (a path, or a name in KOVELTRA_BIN_DIR) with these arguments.
std::unique_ptr<pty_run> start_pty_program(const std::string &program,
                                           const std::vector<std::string> &arguments,
                                           const pty_options &options = {});
/// Run `body` in a child process on the terminal; its result is the exit code.
std::unique_ptr<pty_run> start_pty_function(const std::function<int()> &body,
                                            const pty_options &options = {});
/// Type bytes at the terminal.
void pty_send(pty_run &run, std::string_view bytes);
/// Make the window this size, as a terminal window resized by hand does: the program gets
/// SIGWINCH, and the emulator resets its scrolling region as tmux and GNU screen do.
void pty_resize(pty_run &run, int rows, int columns);
/// The same for a terminal that rewraps its rows on a resize, as tmux and GNU screen do
/// (`resize_vterm_rewrapping`).
void pty_resize_rewrapping(pty_run &run, int rows, int columns);
/// Close the terminal's master side, as a terminal window that is closed: the child is hung up.
void pty_hang_up(pty_run &run);
/// Take what the child writes for up to `timeout_ms` (returns as soon as nothing more comes
/// for a moment), show it and answer the terminal requests in it.
void pty_pump(pty_run &run, int timeout_ms);
/// Pump until the screen shows `text` somewhere; false when it did not within the time.
bool pty_wait_for_text(pty_run &run, std::string_view text, int timeout_ms = 15000);
/// Pump the output until `holds` is true; false when it was not within the time.
bool pty_wait_until(pty_run &run, const std::function<bool()> &holds, int timeout_ms = 15000);
/// Pump until the child has ended; its exit code, 128 + signal for a signal death, or -1 when
/// it is still running after the time.
int pty_wait_exit(pty_run &run, int timeout_ms = 5000);
/// The terminal's modes as the child sees them now.
termios pty_modes(const pty_run &run);
/// All rows of the screen, each without trailing blanks, joined by '\n'.
std::string pty_screen_text(const pty_run &run);
