// A command run through the command interpreter, with the machine handed back to DOS for its
// duration and taken over again afterwards.

#include "services/child/child_program.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/bios.h"
#include "platform/dos.h"
#include "services/base/program_stop.h"
#include "services/base/string_store.h"
#include "services/child/break_setting.h"
#include "services/console/console_output.h"

namespace {

constexpr std::string_view comspec_prefix = "COMSPEC=";
constexpr std::string_view default_interpreter = "\\COMMAND.COM";

// The command gets every paragraph above what the program keeps for itself.
uint16_t release_memory() {
  const uint16_t block = dos_memory_block_paragraphs();
  if (block <= program_paragraphs) return 0;
  if (!dos_resize_memory(program_paragraphs).ok()) return 0;
  return static_cast<uint16_t>(block - program_paragraphs);
}

void fail_on_memory_error(uint16_t dos_error_code) {
  if (dos_error_code == dos_error::arena_trashed)
    fail_at_startup(startup_message::memory_arena_error);
  if (dos_error_code == dos_error::invalid_block)
    fail_at_startup(startup_message::far_heap_corrupt);
}

// A resident program left behind by the command may hold part of what was released: take the
// largest block DOS offers and go on with less.
void take_memory_back(uint16_t released) {
  if (released == 0) return;
  const dos_result grown = dos_resize_memory(static_cast<uint16_t>(program_paragraphs + released));
  if (grown.ok()) return;
  fail_on_memory_error(grown.error);
  if (grown.error != dos_error::not_enough_memory) fail(error::out_of_memory);
  const auto largest = static_cast<uint16_t>(grown.value);
  if (largest < program_paragraphs) fail(error::out_of_memory);
  const dos_result smaller = dos_resize_memory(largest);
  if (smaller.ok()) return;
  fail_on_memory_error(smaller.error);
  fail(error::out_of_memory);
}

void hand_machine_back() {
  restore_user_break_setting();
  if (output_to_screen()) {
    screen_position cursor = output_position();
    cursor.column = std::min(cursor.column, screen_columns() - 1);
    screen_set_cursor(cursor);
  }
  machine_hand_back();
}

void take_machine_over_again() {
  machine_take_back();
  if (output_to_screen()) take_output_position_from_cursor();
  take_break_checking();
}

// The interpreter reads its switch and command from the tail; DOS also parses the first two
// words into the default file control blocks, as it does for any program it starts.
void fill_file_control_blocks(std::string_view command, dos_fcb &first, dos_fcb &second) {
  size_t position = 0;
  uint8_t result = dos_parse_file_name(command, position, 0x01, first);
  result = dos_parse_file_name(command, position, result, first);
  dos_parse_file_name(command, position, result, second);
}

} // namespace

std::string command_interpreter_path() {
  return std::string(dos_environment_value(comspec_prefix).value_or(default_interpreter));
}

uint16_t run_command(std::string_view text) {
  if (text.size() > longest_command_chars) fail(error::illegal_function_call);
  const std::string tail = "/C " + std::string(text);
  const std::string interpreter = command_interpreter_path();

  const uint16_t released = release_memory();
  hand_machine_back();
  dos_fcb first;
  dos_fcb second;
  fill_file_control_blocks(text, first, second);
  const dos_result started = dos_exec(interpreter, tail, first, second);
  take_machine_over_again();
  take_memory_back(released);

  if (!started.ok()) {
    fail(started.error == dos_error::not_enough_memory ? error::out_of_memory
                                                       : error::illegal_function_call);
  }
  return dos_return_code();
}
