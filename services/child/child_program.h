#pragma once
// Running a command through the command interpreter, as a child program with the memory above
// the program's own and the machine handed to it.

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t longest_command_chars = 124;

/// Run a command text through the command interpreter named by COMSPEC; returns the
/// interpreter's return code (4Dh).
uint16_t run_command(std::string_view text);
/// The path of the command interpreter: the first "COMSPEC=" entry, else "\COMMAND.COM".
std::string command_interpreter_path();
