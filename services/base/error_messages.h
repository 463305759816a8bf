#pragma once
// The texts that the fatal error report and the start-up messages show.

#include <optional>
#include <string_view>

#include "services/base/error_codes.h"

/// The message of an error code, "Unprintable error" for a code without one.
const char *error_message(error_code code);
/// The error code whose message `message` is; nothing for a text that no code has.
std::optional<error_code> error_code_of_message(std::string_view message);
/// The text of a start-up message.
const char *startup_message_text(startup_message message);
