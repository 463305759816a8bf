/*
 * Gives the interpreter's messages as text, recognises that text again, and turns DOS start errors
 * into messages. Text and recognition share one constant table: the form is looked up by the enum
 * value, while a line is tried against the rows in order. The error table is separate and yields a
 * message, not its text.
 */
#include "tools/command_com/interpreter_messages.h"

#include <array>

#include "platform/dos.h"
#include "tools/common/message_form.h"

namespace {

constexpr std::array<message_row<interpreter_message>, 9> message_table = {{
    {interpreter_message::only_slash_c, "Only COMMAND /C <command line> is supported here"},
    {interpreter_message::syntax_error, "Syntax error"},
    {interpreter_message::bad_command, "Bad command or file name"},
    {interpreter_message::file_creation_error, "File creation error"},
    {interpreter_message::not_ready_writing_device, "Not ready error writing device {}"},
    {interpreter_message::file_not_found, "File not found"},
    {interpreter_message::program_too_big, "Program too big to fit in memory"},
    {interpreter_message::access_denied, "Access denied"},
    {interpreter_message::bad_format, "Bad format"},
}};

static_assert(rows_in_message_order(message_table), "the table is indexed by the message");

// Two errors may share a message, as bad_format and bad_environment do, so the message does not
// tell which error it was.
struct exec_failure_row {
  uint16_t error;
  interpreter_message message;
};

// Any other error of 4Bh reads as a name that names no program.
constexpr std::array<exec_failure_row, 4> exec_failure_table = {{
    {dos_error::not_enough_memory, interpreter_message::program_too_big},
    {dos_error::access_denied, interpreter_message::access_denied},
    {dos_error::bad_format, interpreter_message::bad_format},
    {dos_error::bad_environment, interpreter_message::bad_format},
}};

} // namespace

std::string_view interpreter_message_form(interpreter_message message) {
  // There is no bounds check: the message must be an enumerator that has a row.
  return message_table[static_cast<size_t>(message)].form;
}

std::optional<matched_message<interpreter_message>>
matched_interpreter_message(std::string_view line) {
  // Eight forms have no "{}", so the line must equal them exactly and the fields come back empty.
  return matched_row(message_table, line);
}

interpreter_message exec_failure_message(uint16_t error) {
  for (const exec_failure_row &row : exec_failure_table) {
    if (row.error == error) return row.message;
  }
  return interpreter_message::bad_command;
}
