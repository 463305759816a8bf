#pragma once
// Inside the program end only: the texts that end a run, written byte by byte through DOS
// function 06h whether standard output is the console or redirected.

#include <cstdint>
#include <string_view>

#include "services/base/error_codes.h"

/// CR LF, the message, " in module NAME at address SSSS:OOOO", CR LF.
void show_fatal_report(error_code code, std::string_view module_name, uint16_t segment,
                       uint16_t offset);
/// CR LF, the start-up message, CR LF; no location part.
void show_startup_message(startup_message message);
/// "*Break*", right where the output stands.
void show_break_report();
/// CR LF and "Hit any key to return to system", a short wait, one key from an emptied
/// keyboard buffer without echo, CR LF.
void show_key_prompt_and_wait();
