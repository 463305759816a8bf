#pragma once
// The interpreter's messages, one table: what it writes on standard error before it ends with
// exit code 1.

#include <cstdint>
#include <optional>
#include <string_view>

#include "tools/common/message_form.h"

enum class interpreter_message {
  only_slash_c,
  syntax_error,
  bad_command,
  file_creation_error,
  not_ready_writing_device, // {} the device's name
  file_not_found,
  program_too_big,
  access_denied,
  bad_format,
};

/// The form of a message, without its CR LF; "{}" where a field goes.
std::string_view interpreter_message_form(interpreter_message message);
/// Which message of the table `line` (without its CR LF) is, with its fields; nothing for a line
/// that the interpreter does not write.
std::optional<matched_message<interpreter_message>>
matched_interpreter_message(std::string_view line);
/// The message for a program that 4Bh could not start with this DOS error.
interpreter_message exec_failure_message(uint16_t error);
