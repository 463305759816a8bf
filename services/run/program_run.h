#pragma once
// The program's run: the start-up checks, the body, and whichever way it stopped (see
// services/base/program_stop.h), the fatal error report, the end sequence (close all channels,
// the key prompt after an error at the console) and the exit code of the outcome.
// A host signal that asks the program to end unwinds the same way, from the DOS or BIOS call
// during which it came: the end sequence without a message.

#include <cstdint>
#include <string_view>

/// What a failure's report names: " in module NAME at address SEGMENT:OFFSET", the module of
/// the program (8 bytes) and the segment fixed for its whole main flow.
struct report_origin {
  std::string_view module_name;
  uint16_t segment = 0;
};

/// Mark the call site of the main flow that runs now; a failure reports it as the place
/// SSSS:OOOO, with the origin's segment and this offset.
void at_place(uint16_t offset);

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

/// Forget the run's place, lines and origin, as at a program's start (for a test).
void reset_program_run();

/// Run the start-up checks, take the machine over, run `body`, then whichever way it stopped,
/// report and end. Returns the exit code for DOS function 4Ch.
int run_program(const report_origin &origin, void (*body)());
