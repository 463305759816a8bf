#pragma once
// The one way to fail and the ways to stop.
//
// `fail`, `fail_at_startup`, `end_program` and `break_program` never return: they unwind to
// `run_program` (services/run/program_run.h), which shows the fatal error report, runs the end
// sequence and gives back the exit code of the outcome.

#include "services/base/error_codes.h"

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
