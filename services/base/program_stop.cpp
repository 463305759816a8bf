// Each way to stop unwinds to run_program, which reports and ends.

#include "services/base/program_stop.h"

void fail(error_code code) { throw program_stop{program_stop::kind::failure, code}; }

void fail_at_startup(startup_message message) {
  throw program_stop{program_stop::kind::startup_message, 0, message};
}

void end_program() { throw program_stop{program_stop::kind::normal_end}; }

void break_program() { throw program_stop{program_stop::kind::break_key}; }
