// Running the program: the start-up checks, taking the machine over, the body, and whichever
// way it stops, the report and the end sequence. The exit code tells which way that was.

#include <cfenv>
#include <string>
#include <string_view>

#include "platform/bios.h"
#include "platform/dos.h"
#include "services/base/program_stop.h"
#include "services/base/string_store.h"
#include "services/child/break_setting.h"
#include "services/console/console_output.h"
#include "services/files/channels.h"
#include "services/run/fatal_report.h"
#include "services/run/program_run.h"

namespace {
struct run_state {
  bool stdin_console = false;
  bool stdout_console = false;
  bool machine_taken = false;
  bool error_line = false;
  bool closing_line_shown = false;
  bool stopping = false; // the end sequence runs, or the run is over: a signal ends nothing more
  uint16_t place = 0;
  report_origin origin;
};
run_state state;

// 44h/00h: a character device with its console-input or console-output bit; NUL, a printer or
// a disk file is not the console.
bool is_console(dos_handle handle) {
  return handle_is_console_device(handle, device_is_console_input | device_is_console_output);
}

void write_to_stdout(std::string_view text) {
  // Output that cannot be written is lost, as DOS loses it; the program goes on.
  drop_result(
      dos_write(stdout_handle, {reinterpret_cast<const uint8_t *>(text.data()), text.size()}));
}

// "NO87=text": the text, leading blanks skipped, through 40h on handle 1 with CR LF.
void show_no87_text() {
  std::string_view text = dos_environment_value("NO87=").value_or("");
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  if (text.empty()) return;
  write_to_stdout(text);
  write_to_stdout("\r\n");
}

void take_machine_over() {
  state.stdin_console = is_console(stdin_handle);
  state.stdout_console = is_console(stdout_handle);
  take_break_checking();
  machine_take_over();
  state.machine_taken = true;
  start_console_output();
}

void start_up() {
  show_no87_text();
  const dos_version_number version = dos_version();
  if (version.major == 2 && version.minor < 10) fail_at_startup(startup_message::requires_dos_2_10);
  if (!set_up_string_store()) fail_at_startup(startup_message::out_of_memory);
  take_machine_over();
}

void give_machine_back() {
  if (!state.machine_taken) return;
  machine_hand_back();
  restore_user_break_setting();
  state.machine_taken = false;
}

void report(const program_stop &stop) {
  switch (stop.why) {
  case program_stop::kind::failure:
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
    show_fatal_report(stop.code, state.origin.module_name, state.origin.segment, state.place);
    break;
  case program_stop::kind::break_key:
    show_break_report();
    break;
  case program_stop::kind::startup_message:
    show_startup_message(stop.message);
    break;
  case program_stop::kind::normal_end:
  case program_stop::kind::ending_signal:
    break;
  }
}

// A failure while the channels are closed is reported like any other, and the closing goes on
// with the channels still open; each failing channel has been released or emptied by then.
// Returns the exit code.
int end_run(program_stop stop) {
  state.stopping = true;
  program_stop::kind last = stop.why;
  for (;;) {
    report(stop);
    if (stop.why != program_stop::kind::normal_end) last = stop.why;
    try {
      close_all_channels();
      break;
    } catch (const program_stop &again) {
      stop = again;
    }
  }
  const bool error_raised =
      last == program_stop::kind::failure || last == program_stop::kind::break_key;
  if (error_raised && state.stdin_console && state.stdout_console) show_key_prompt_and_wait();
  // Whatever the shell shows next ("Terminated", its prompt) starts a row of its own, not on
  // the typed text.
  if (last == program_stop::kind::ending_signal && state.machine_taken && output_to_screen() &&
      output_position().column != 0)
    show_text("", true);
  give_machine_back();
  const bool after_closing_line =
      last == program_stop::kind::normal_end ||
      (last == program_stop::kind::ending_signal && state.closing_line_shown);
  if (!after_closing_line) return exit_code::stopped;
  return state.error_line ? exit_code::error_line : exit_code::success;
}

// Run by the platform after the call during which the signal came. Once the end sequence has
// begun it changes nothing: the channels are being closed and the exit code is chosen already.
void end_on_signal(int) {
  if (!state.stopping) throw program_stop{program_stop::kind::ending_signal};
}
} // namespace

void note_error_line() {
  state.error_line = true;
  state.closing_line_shown = true;
}

void note_success_line() { state.closing_line_shown = true; }

void at_place(uint16_t offset) { state.place = offset; }

void reset_program_run() { state = {}; }

int run_program(const report_origin &origin, void (*body)()) {
  if (dos_version().major < 2) return 0;
  state = {};
  state.origin = origin;
  dos_set_ending_handler(end_on_signal);
  program_stop stop{program_stop::kind::normal_end};
  try {
    start_up();
    body();
  } catch (const program_stop &raised) {
    stop = raised;
  }
  return end_run(stop);
}
