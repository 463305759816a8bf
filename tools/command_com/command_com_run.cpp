#include "tools/command_com/command_com_run.h"

#include <optional>
#include <string>

#include "platform/dos.h"
#include "platform/dos/ascii_case.h"
#include "tools/command_com/command_line.h"
#include "tools/command_com/interpreter_messages.h"
#include "tools/command_com/program_search.h"
#include "tools/common/handle_output.h"
#include "tools/common/message_form.h"

namespace {

// What the interpreter keeps for itself while a program runs; the rest of its memory block
// goes back to DOS so that the program can be loaded.
constexpr uint16_t resident_paragraphs = 0x0100;

// The text after the "/C" switch, or nothing when the tail holds no such switch.
std::optional<std::string_view> command_after_switch(std::string_view tail) {
  const size_t start = tail.find_first_not_of(" \t");
  if (start == std::string_view::npos || tail.size() < start + 2) return std::nullopt;
  if (tail[start] != '/' || upper_ascii(tail[start + 1]) != 'C') {
    return std::nullopt;
  }
  return tail.substr(start + 2);
}

// A handle moved onto a standard handle, and how to put the standard handle back.
struct redirection {
  dos_handle standard;
  std::optional<dos_handle> saved;
};

std::optional<dos_handle> open_output(const command_line &parsed) {
  // The file services resolve the name as DOS does (60h).
  const std::string &name = parsed.output;
  if (parsed.append) {
    const dos_result opened = dos_open(name, access_write);
    if (opened.ok()) {
      const auto handle = static_cast<dos_handle>(opened.value);
      if (dos_seek(handle, seek_from_end, 0).ok()) return handle;
      drop_result(dos_close(handle)); // the failed seek is what is reported
      return std::nullopt;
    }
    if (opened.critical || opened.error != dos_error::file_not_found) return std::nullopt;
  }
  const dos_result created = dos_create(name, 0);
  if (!created.ok()) return std::nullopt;
  return static_cast<dos_handle>(created.value);
}

// 44h/07h: a printer or serial port that is not attached would swallow the program's output;
// DOS would stop at the first write with its critical error, so the redirection fails here.
bool ready_for_output(dos_handle handle) {
  const dos_result status = dos_output_status(handle);
  return status.ok() && status.value == 0xFF;
}

// The device's own name, as DOS names it in its messages: "aux.txt" is the device AUX.
std::string device_name_of(std::string_view target) {
  const size_t start = target.find_last_of("\\/:");
  std::string name(target.substr(start == std::string_view::npos ? 0 : start + 1));
  return upper_ascii(name.substr(0, name.find('.')));
}

std::optional<dos_handle> open_input(const command_line &parsed) {
  const dos_result opened = dos_open(parsed.input, access_read);
  if (!opened.ok()) return std::nullopt;
  return static_cast<dos_handle>(opened.value);
}

// 45h then 46h: the standard handle now names the opened file; the opened handle is closed.
redirection redirect(dos_handle opened, dos_handle standard) {
  redirection made{standard, std::nullopt};
  const dos_result saved = dos_duplicate_handle(standard);
  if (saved.ok()) made.saved = static_cast<dos_handle>(saved.value);
  // On handles just opened and duplicated these cannot fail but for a closed standard handle,
  // which the program started then finds closed, as under DOS.
  drop_result(dos_force_duplicate_handle(opened, standard));
  drop_result(dos_close(opened));
  return made;
}

void undo(const redirection &made) {
  if (!made.saved) return;
  // Putting back at the interpreter's end: nothing is left to tell of a failure.
  drop_result(dos_force_duplicate_handle(*made.saved, made.standard));
  drop_result(dos_close(*made.saved));
}

// The interpreter's way out after an error: its message on standard error, exit code 1.
int report(interpreter_message message, std::initializer_list<std::string_view> fields = {}) {
  write_error_line(filled_message(interpreter_message_form(message), fields));
  return 1;
}

int start_program(const std::string &program, const std::string &tail) {
  dos_fcb first;
  dos_fcb second;
  size_t position = 0;
  dos_parse_file_name(tail, position, 0x01, first);
  dos_parse_file_name(tail, position, 0x01, second);
  // Shrinking the interpreter's own block to what it keeps cannot fail.
  drop_result(dos_resize_memory(resident_paragraphs));
  const dos_result ran = dos_exec(program, tail, first, second);
  if (!ran.ok()) return report(exec_failure_message(ran.error));
  return dos_return_code() & 0xFF;
}

} // namespace

int run_command_com(std::string_view command_tail) {
  const std::optional<std::string_view> text = command_after_switch(command_tail);
  if (!text) return report(interpreter_message::only_slash_c);
  const command_line parsed = parse_command_line(*text);
  if (parsed.target_missing) return report(interpreter_message::syntax_error);
  if (parsed.program.empty()) return 0;

  const std::optional<std::string> program = find_program(parsed.program, dos_environment());
  if (!program) return report(interpreter_message::bad_command);

  std::optional<redirection> output;
  if (!parsed.output.empty()) {
    const std::optional<dos_handle> opened = open_output(parsed);
    if (!opened) return report(interpreter_message::file_creation_error);
    if (!ready_for_output(*opened)) {
      drop_result(dos_close(*opened)); // the device not ready is what is reported
      return report(interpreter_message::not_ready_writing_device, {device_name_of(parsed.output)});
    }
    output = redirect(*opened, stdout_handle);
  }
  std::optional<redirection> input;
  if (!parsed.input.empty()) {
    const std::optional<dos_handle> opened = open_input(parsed);
    if (!opened) {
      if (output) undo(*output);
      return report(interpreter_message::file_not_found);
    }
    input = redirect(*opened, stdin_handle);
  }

  const int exit_code = start_program(*program, parsed.tail);
  if (input) undo(*input);
  if (output) undo(*output);
  return exit_code;
}
