#pragma once
// The texts that the fatal error report and the start-up messages show.

#include "services/base/error_codes.h"

/// The message of an error code, "Unprintable error" for a code without one.
const char *error_message(error_code code);
/// The text of a start-up message.
const char *startup_message_text(startup_message message);
