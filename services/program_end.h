#pragma once
// The one way to fail and the one way to end.
//
// `fail`, `fail_at_startup`, `end_program` and `break_program` never return: they unwind to
// `run_program`, which shows the fatal error report, runs the end sequence (close all channels,
// the key prompt after an error at the console) and gives back the exit code of the outcome.
// A host signal that asks the program to end unwinds the same way, from the DOS or BIOS call
// during which it came: the end sequence without a message.

#include <cstdint>

#include "services/error_codes.h"

/// How the run stopped; thrown by the four procedures below and caught by `run_program`.
struct program_stop {
  enum class kind { normal_end, failure, break_key, startup_message, ending_signal };
  kind why;
  error_code code = 0;
  startup_message message = startup_message::out_of_memory;
};

/// Raise an error code: the run ends through the fatal error report.
[[noreturn]] void fail(error_code code);
/// End the run at start or after the dump command with a start-up message (no location part,
/// no key prompt).
[[noreturn]] void fail_at_startup(startup_message message);
/// The normal end: channels closed, no message, no key prompt.
[[noreturn]] void end_program();
/// Ctrl-C or Ctrl-Break at the prompt: "*Break*" right after the typed text, then the end.
[[noreturn]] void break_program();

/// Mark the call site of the main flow that runs now; a failure reports it as the place
/// SSSS:OOOO, with the segment fixed for the whole flow and this offset.
void at_place(uint16_t offset);
inline constexpr uint16_t main_flow_segment = 0x1F3A;

/// What the exit code tells a caller; the screen and the redirected output are the same.
namespace exit_code {
inline constexpr int success = 0;    // "Fin de traitement OK", or an empty name
inline constexpr int error_line = 1; // the closing line was "Erreur ligne"
inline constexpr int stopped = 2;    // a fatal report, a start-up message, a break, or a signal
                                     // before the closing line
} // namespace exit_code

/// The closing line was the error form: the normal end gives `exit_code::error_line`.
void note_error_line();
/// The closing line was "Fin de traitement OK": an end by a signal after it gives
/// `exit_code::success`, as the normal end does.
void note_success_line();

/// Run the start-up checks, take the machine over, run `body`, then whichever way it stopped,
/// report and end. Returns the exit code for DOS function 4Ch.
int run_program(void (*body)());
