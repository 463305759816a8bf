// The terminal behind the console: chosen, sized and put in raw mode at start, handed back in
// normal mode around a child program, and given back as it was on every way out (the normal
// end, dos_exit, the end of main, a fault, a suspension). A signal that asks the process to end
// is only noted here; the program ends its own way after the call in progress, and gives the
// terminal back on that way out.

#include "platform/bios/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios/console_sharing.h"
#include "platform/bios/cursor_report.h"
#include "platform/bios/ending_signal.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/screen.h"
#include "platform/bios/terminal_charset.h"
#include "platform/bios/terminal_output.h"
#include "platform/bios/terminal_size.h"
#include "platform/ground/default_action.h"
#include "platform/ground/interrupt_retry.h"

namespace {

// How long the terminal has to answer the cursor requests (cursor_report.h).
constexpr int cursor_report_wait_ms = 250;

constexpr int default_rows = 25;
constexpr int default_columns = 80;
// The BIOS keeps the size in bytes; a larger terminal is used in its top left part.
constexpr int largest_size = 255;
// Wider than each of the key prompts the programs wait at.
constexpr int whole_line_width = 40;

struct terminal_state {
  int descriptor = -1;
  termios normal{};
  termios raw{};
  termios quiet{};                   // normal, less echo and line editing: around a child program
  volatile sig_atomic_t raw_now = 0; // raw mode set, the screen ours
  volatile sig_atomic_t handed_back = 0; // a child program has the terminal
  volatile sig_atomic_t given_back = 0;  // given back for good
  bool handed_back_mid_row = false;      // the cursor was left after text on its row
  volatile sig_atomic_t plain = 0;       // a terminal that takes no controls: plain lines
  bool safety_net_set = false;
};

terminal_state terminal;

// What a signal handler can write: no scrolling region (DECSTBM homes the cursor, so the
// cursor is saved and restored around it), the terminal's own cursor style, the cursor shown.
constexpr char release_in_handler[] = "\x1b"
                                      "7\x1b[r\x1b"
                                      "8\x1b[0 q\x1b[?25h";

void write_release_in_handler() {
  screen_flush_in_handler();
  if (terminal.plain) return;
  terminal_write(terminal.descriptor, release_in_handler, sizeof release_in_handler - 1);
}

void set_mode(const termios &mode) {
  retry_on_interrupt([&] { return tcsetattr(terminal.descriptor, TCSANOW, &mode); });
}

// Standard output when it is a terminal (the screen is where output goes), else standard
// input (the keyboard is there, and the line editor echoes on it). Reading keys needs the
// descriptor open for reading too; a write-only one is opened again.
int choose_terminal() {
  int chosen = isatty(STDOUT_FILENO) ? STDOUT_FILENO : isatty(STDIN_FILENO) ? STDIN_FILENO : -1;
  if (chosen < 0) return -1;
  int flags = fcntl(chosen, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) return chosen;
  const char *name = ttyname(chosen);
  int reopened = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  return reopened >= 0 ? reopened : chosen;
}

// TERM=dumb, and no TERM at all, name a terminal that takes no controls (a serial line, an
// editor's shell buffer): it would show every escape sequence as text.
bool takes_no_controls() {
  const char *name = getenv("TERM");
  return name == nullptr || name[0] == '\0' || std::string_view(name) == "dumb";
}

screen_position display_size() {
  const std::optional<screen_position> size = terminal_window_size(terminal.descriptor);
  if (!size) return {default_rows, default_columns};
  // Three rows at least: a scrolling area of two keeps the line just ended above the cursor.
  // A narrow terminal gets more: the scrolling area keeps a line of `whole_line_width`
  // characters, wrapped, and the empty row below it, so that a key prompt shown on a terminal
  // of a few rows is still whole in display memory and can be shown from its start.
  const int columns = std::clamp(size->column, 2, largest_size);
  const int fewest_rows = std::max(3, (whole_line_width + columns - 1) / columns + 2);
  return {std::clamp(size->row, fewest_rows, largest_size), columns};
}

std::optional<screen_position> ask_cursor_position() {
  terminal_write(terminal.descriptor, cursor_requests.data(), cursor_requests.size());
  // The answers of an earlier request that came too late for its wait come first.
  const int earlier = keyboard_late_answers();
  std::vector<uint8_t> got;
  bool status_came = false;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(cursor_report_wait_ms);
  auto left_ms = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
  };
  while (!status_came && left_ms() > 0) {
    pollfd watch{terminal.descriptor, POLLIN, 0};
    int ready = retry_on_interrupt([&] { return poll(&watch, 1, left_ms()); });
    if (ready <= 0) break;
    // One byte at a time: what follows the answers stays with the terminal for later reads.
    uint8_t byte = 0;
    ssize_t count = retry_on_interrupt([&] { return read(terminal.descriptor, &byte, 1); });
    if (count <= 0) break;
    got.push_back(byte);
    if (byte == 'n') status_came = count_status_answers(got) > earlier;
  }
  // Each request's answers in turn; those of this one, the last, give the cursor.
  const int answered = count_status_answers(got);
  std::optional<screen_position> report;
  for (int request = 0; request < std::min(answered, earlier); ++request)
    take_cursor_answers(got);
  if (answered >= earlier) report = take_cursor_answers(got);
  keyboard_expect_late_answers(earlier + 1 - answered);
  keyboard_take_terminal_bytes(got);
  return report;
}

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// Every signal whose default ends the process, but SIGKILL, SIGSTOP (which cannot be caught)
// and SIGPIPE (ignored: a closed pipe is a failed write); the real-time ones are added at run
// time, as their range is the C library's.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,  SIGILL,    SIGTRAP, SIGABRT,
                                  SIGBUS,  SIGFPE,  SIGUSR1,  SIGSEGV,   SIGUSR2, SIGALRM,
                                  SIGTERM, SIGXCPU, SIGXFSZ,  SIGVTALRM, SIGPROF, SIGIO,
                                  SIGPWR,  SIGSYS,  SIGSTKFLT};

// What was there before, for a fault: a sanitizer's handler reports it, or the default dies.
struct sigaction previous_actions[NSIG];

// A fault of the program's own (a bad address, an illegal instruction, its own abort) cannot
// wait for the end of a call: the faulting instruction would only run again.
bool is_own_fault(int signal_number, const siginfo_t *info) {
  switch (signal_number) {
  case SIGSEGV:
  case SIGBUS:
  case SIGILL:
  case SIGFPE:
  case SIGTRAP:
  case SIGSYS:
    return info->si_code > 0;
  case SIGABRT:
    return info->si_pid == getpid();
  default:
    return false;
  }
}

void give_terminal_back_in_handler() {
  if (!terminal.given_back) {
    if (terminal.raw_now) write_release_in_handler();
    if (terminal.raw_now || terminal.handed_back) set_mode(terminal.normal);
  }
  terminal.raw_now = 0;
  terminal.given_back = 1;
}

// Any other signal is only noted: the platform answers it after the call in progress, and the
// program ends its own way. While a child program has the terminal, Ctrl-C and Ctrl-\ typed
// there are the child's business: it ends, this program goes on (as a DOS program goes on when
// its child is broken off).
void on_ending_signal(int signal_number, siginfo_t *info, void *) {
  const int saved_errno = errno;
  if (is_own_fault(signal_number, info)) {
    give_terminal_back_in_handler();
    sigaction(signal_number, &previous_actions[signal_number], nullptr);
    if (signal_number == SIGABRT) take_default_action(signal_number);
    errno = saved_errno;
    return; // the fault happens again, now with the handler that was there before
  }
  const bool child_has_it = terminal.handed_back && !terminal.given_back;
  const bool typed = info->si_code == SI_KERNEL;
  if (!(child_has_it && typed && (signal_number == SIGINT || signal_number == SIGQUIT)))
    note_ending_signal(signal_number);
  errno = saved_errno;
}

// The answer when the program has set none of its own: the terminal back, then the death the
// signal would have caused.
void end_by_signal(int signal_number) {
  terminal_give_back_for_good();
  take_default_action(signal_number);
}

bool caught_signals[NSIG] = {};

// Only a signal at its default is caught: one the parent set to be ignored (nohup, a job in
// the background) stays ignored, and one a sanitizer or a fuzzer handles stays theirs.
void catch_signal(int signal_number) {
  struct sigaction now = {};
  if (sigaction(signal_number, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) != 0 ||
      now.sa_handler != SIG_DFL)
    return;
  struct sigaction action = {};
  action.sa_sigaction = on_ending_signal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  caught_signals[signal_number] =
      sigaction(signal_number, &action, &previous_actions[signal_number]) == 0;
}

void on_suspend(int) {
  int saved_errno = errno;
  bool ours = terminal.raw_now && !terminal.given_back;
  if (ours) {
    write_release_in_handler();
    set_mode(terminal.normal);
  }
  take_default_action(SIGTSTP); // stops here until SIGCONT
  install(SIGTSTP, on_suspend);
  errno = saved_errno;
}

void on_continue(int) {
  int saved_errno = errno;
  if (terminal.raw_now && !terminal.given_back) {
    set_mode(terminal.raw);
    screen_request_redraw();
  }
  errno = saved_errno;
}

} // namespace

void catch_ending_signals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  set_default_ending_handler(end_by_signal);
  for (int signal_number : ending_signals)
    catch_signal(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    catch_signal(signal_number);
}

void release_ending_signals() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (!caught_signals[signal_number]) continue;
    sigaction(signal_number, &previous_actions[signal_number], nullptr);
    caught_signals[signal_number] = false;
  }
}

namespace {

void install_safety_net() {
  if (terminal.safety_net_set) return;
  terminal.safety_net_set = true;
  catch_ending_signals();
  install(SIGTSTP, on_suspend);
  install(SIGCONT, on_continue);
  atexit(terminal_give_back_for_good);
}

} // namespace

int terminal_descriptor() { return terminal.given_back ? -1 : terminal.descriptor; }

void machine_take_over() {
  if (terminal.descriptor >= 0) return;
  terminal.descriptor = choose_terminal();
  // Without a terminal, display memory keeps the size it has (80 x 25 unless a test set one).
  if (terminal.descriptor < 0) return;
  if (tcgetattr(terminal.descriptor, &terminal.normal) < 0) {
    terminal.descriptor = -1;
    return;
  }
  terminal.raw = terminal.normal;
  cfmakeraw(&terminal.raw);
  // Keys typed while a child program runs wait unseen, as they wait in the BIOS buffer on DOS.
  terminal.quiet = terminal.normal;
  terminal.quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON));
  terminal.quiet.c_cc[VMIN] = 1;
  terminal.quiet.c_cc[VTIME] = 0;
  terminal.raw.c_cc[VMIN] = 1;
  terminal.raw.c_cc[VTIME] = 0;
  uint8_t erase = terminal.normal.c_cc[VERASE];
  if (erase == 0x08 || erase == 0x7F) keyboard_set_erase_byte(erase);
  keyboard_attach(terminal.descriptor);
  keyboard_set_charset(current_terminal_charset());
  console_share_create();
  install_safety_net();
  set_mode(terminal.raw);
  terminal.raw_now = 1;
  terminal.plain = takes_no_controls();
  screen_set_plain(terminal.plain);
  if (!terminal.plain) screen_set_cursor_asker(ask_cursor_position);
  screen_position size = display_size();
  screen_reset(size.row, size.column);
  screen_mirror_to(terminal.descriptor, terminal.plain ? std::nullopt : ask_cursor_position());
}

void machine_hand_back() {
  if (terminal.descriptor < 0 || terminal.given_back || terminal.handed_back) return;
  screen_release_terminal(3); // blinking underline, the DOS cursor
  terminal.handed_back_mid_row = screen_cursor_on_terminal().column != 0;
  console_share_hand_over(screen_cursor_on_terminal());
  terminal.handed_back = 1;
  terminal.raw_now = 0;
  set_mode(terminal.quiet);
}

void machine_take_back() {
  if (terminal.descriptor < 0 || terminal.given_back || !terminal.handed_back) return;
  set_mode(terminal.raw);
  terminal.raw_now = 1;
  terminal.handed_back = 0;
  // The terminal is asked only when a program outside this world may have moved the cursor:
  // its answer comes behind the keys typed meanwhile, which are then taken from the terminal.
  std::optional<screen_position> known = console_share_take_back();
  if (!known && !terminal.plain) known = ask_cursor_position();
  screen_mirror_to(terminal.descriptor, known);
}

void terminal_give_back_for_good() {
  if (terminal.descriptor < 0 || terminal.given_back) return;
  // The host's shell should start a row of its own, also after the program's end handed the
  // terminal back with the cursor after its text.
  if (!terminal.handed_back) {
    screen_release_terminal(0);
    if (screen_cursor_on_terminal().column != 0) terminal_write(terminal.descriptor, "\r\n", 2);
  } else {
    if (terminal.handed_back_mid_row) terminal_write(terminal.descriptor, "\r\n", 2);
    if (!terminal.plain) terminal_write(terminal.descriptor, "\x1b[0 q", 5);
  }
  set_mode(terminal.normal);
  terminal.raw_now = 0;
  terminal.given_back = 1;
  keyboard_attach(-1);
}
