/*
 * Runs a child on one side of a pseudo-terminal and plays the terminal on the other. Both ways of
 * starting go through `fork_on_pty`, which fills the `pty_run` that the remaining functions share.
 * Nothing is read in the background: output moves only while a pump or wait function runs, when
 * `read_some` logs the bytes, feeds them to the emulator and types its replies back to the child.
 * A test that sends keys must therefore pump or wait before it looks at the screen.
 */
#include "tests/support/pty_run.h"

#include "tests/support/process_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <vterm.h>

extern char **environ;

namespace {

using clock_type = std::chrono::steady_clock;

// The emulator reads UTF-8; a Latin-1 terminal's byte is the code point of its character.
std::string latin1_to_utf8(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      // Byte E9 becomes C3 A9: its top two bits go into the first byte and its low six into the
      // second.
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

// When `openpty` or `fork` fails, the run comes back with its child and both descriptors still at
// -1. `in_child` runs in the child alone, and returning from it ends the child with code 127.
std::unique_ptr<pty_run> fork_on_pty(const pty_options &options,
                                     const std::function<void()> &in_child) {
  auto run = std::make_unique<pty_run>();
  run->screen = make_vterm_screen(options.rows, options.columns);
  feed_vterm(*run->screen, options.screen_before);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
  // Read before the child exists, so that no race with its first change is possible.
  tcgetattr(slave, &run->modes_at_start);
  pid_t child = fork();
  if (child < 0) {
    close(master);
    close(slave);
    return run;
  }
  if (child == 0) {
    close(master);
    // This starts a new session with the slave as its controlling terminal and as standard input,
    // output and error.
    if (login_tty(slave) != 0) _exit(125);
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(126);
    // The emulator is an xterm; a test's "TERM=dumb", or "TERM" alone to unset it, comes after.
    setenv("TERM", "xterm-256color", 1);
    // `putenv` keeps the pointer it is given, hence a copy that is not freed.
    for (const auto &entry : options.environment)
      putenv(strdup(entry.c_str()));
    in_child();
    _exit(127);
  }
  // A program started later would otherwise inherit the master and hold it open, and `pty_hang_up`
  // would then not hang up this child.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  run->master = master;
  run->slave = slave; // the test's own handle: the terminal's modes stay readable
  run->child = child;
  run->answer_requests = options.answer_requests;
  run->latin1 = options.latin1;
  run->typed_before_answer = options.typed_before_answer;
  run->dec_cursor_report = options.dec_cursor_report;
  run->answer_delay_ms = options.answer_delay_ms;
  return run;
}

// A child can be waited for only once, so its status is kept; a value of 0 or more means that it
// has already been collected.
bool child_ended(pty_run &run) {
  if (run.wait_status >= 0) return true;
  int status = 0;
  if (waitpid(run.child, &status, WNOHANG) == run.child) {
    run.wait_status = status;
    return true;
  }
  return false;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by SIGKILL, signal 9, gives 137, as in a shell.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Read what is there, waiting up to `wait_ms` for the first byte.
bool read_some(pty_run &run, int wait_ms) {
  pollfd watch{run.master, POLLIN, 0};
  if (poll(&watch, 1, wait_ms) <= 0) return false;
  char chunk[4096];
  ssize_t count = read(run.master, chunk, sizeof chunk);
  if (count <= 0) return false; // EIO once the child has closed the terminal
  std::string_view bytes(chunk, static_cast<size_t>(count));
  run.output += bytes;
  feed_vterm(*run.screen, run.latin1 ? latin1_to_utf8(bytes) : std::string(bytes));
  std::string replies = take_vterm_replies(*run.screen);
  if (!run.dec_cursor_report) {
    // Cuts each reply from its "ESC [ ?" through the next "R" and keeps the others: of "ESC [ ? 5
    // ; 10 R" and "ESC [ 5 ; 10 R" only the second is left.
    for (size_t at; (at = replies.find("\x1b[?")) != std::string::npos;)
      replies.erase(at, replies.find('R', at) + 1 - at);
  }
  // The keys go out ahead of the first answer and are then cleared, so later answers come without
  // them. The delay falls between keys and answer.
  if (!replies.empty() && run.answer_requests) {
    pty_send(run, run.typed_before_answer);
    run.typed_before_answer.clear();
    if (run.answer_delay_ms > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(run.answer_delay_ms));
    pty_send(run, replies);
  }
  return true;
}

} // namespace

pty_run::~pty_run() {
  // Once the child has been collected its process number may belong to another process, so only an
  // uncollected one is killed.
  if (child > 0 && wait_status < 0) {
    kill(child, SIGKILL);
    waitpid(child, &wait_status, 0);
  }
  if (master >= 0) close(master);
  if (slave >= 0) close(slave);
}

termios pty_modes(const pty_run &run) {
  termios modes{};
  tcgetattr(run.slave, &modes);
  return modes;
}

std::unique_ptr<pty_run> start_pty_program(const std::string &program,
                                           const std::vector<std::string> &arguments,
                                           const pty_options &options) {
  std::string path = program.find('/') == std::string::npos ? built_program(program) : program;
  return fork_on_pty(options, [&] {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const auto &argument : arguments)
      argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    // `environ` already holds the test's entries here, since `fork_on_pty` sets them before
    // calling this function.
    execve(path.c_str(), argv.data(), environ);
  });
}

std::unique_ptr<pty_run> start_pty_function(const std::function<int()> &body,
                                            const pty_options &options) {
  // `_exit` keeps the child from returning into the test program and from flushing output buffers
  // copied by the fork. `body` must flush its own buffered output.
  return fork_on_pty(options, [&] { _exit(body()); });
}

// A write may take only part of the bytes, so the rest is sent in further rounds. On an error
// other than an interruption the remaining bytes are dropped without a report.
void pty_send(pty_run &run, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(run.master, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

void pty_resize(pty_run &run, int rows, int columns) {
  vterm_set_size(run.screen->terminal.get(), rows, columns);
  run.screen->wraps.assign(static_cast<size_t>(rows), 0);
  // Resetting the scrolling region moves the cursor home, so it is saved before and restored
  // after. The literals are split because "\x1b7" would be read as one longer hex escape.
  draw_vterm_own(*run.screen, "\x1b"
                              "7\x1b[r\x1b"
                              "8");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(run.master, TIOCSWINSZ, &size);
}

void pty_resize_rewrapping(pty_run &run, int rows, int columns) {
  resize_vterm_rewrapping(*run.screen, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(run.master, TIOCSWINSZ, &size);
}

void pty_hang_up(pty_run &run) {
  if (run.master >= 0) close(run.master);
  // The -1 also keeps the destructor from closing the descriptor a second time.
  run.master = -1; // reads now wait out their time and give nothing
}

void pty_pump(pty_run &run, int timeout_ms) {
  auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
  while (clock_type::now() < deadline) {
    // Only a child that has ended stops the pump early; a silent one that still runs uses the
    // whole time. The inner loop then takes what was written between the last read and the end.
    if (!read_some(run, 20) && child_ended(run)) {
      while (read_some(run, 0)) {
      }
      return;
    }
  }
}

bool pty_wait_for_text(pty_run &run, std::string_view text, int timeout_ms) {
  // Rows are joined by newlines, so a text running over the end of a row is not found unless
  // `text` has the newline too.
  return pty_wait_until(
      run, [&] { return pty_screen_text(run).find(text) != std::string::npos; }, timeout_ms);
}

bool pty_wait_until(pty_run &run, const std::function<bool()> &holds, int timeout_ms) {
  auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // timeout of 0.
  while (!holds()) {
    if (clock_type::now() >= deadline) return false;
    if (!read_some(run, 20) && child_ended(run)) {
      while (read_some(run, 0)) {
      }
      return holds();
    }
  }
  return true;
}

int pty_wait_exit(pty_run &run, int timeout_ms) {
  auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
  while (!child_ended(run)) {
    if (clock_type::now() >= deadline) return -1;
    // Reading goes on during the wait, because a child blocked on a full terminal buffer could not
    // get to its exit.
    read_some(run, 20);
  }
  while (read_some(run, 0)) {
  }
  return exit_code_of(run.wait_status);
}

std::string pty_screen_text(const pty_run &run) {
  int rows = 0;
  int columns = 0;
  vterm_get_size(run.screen->terminal.get(), &rows, &columns);
  std::string text;
  for (int row = 0; row < rows; ++row) {
    if (row > 0) text += '\n';
    text += vterm_row(*run.screen, row);
  }
  return text;
}
