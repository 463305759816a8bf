#pragma once
// The command interpreter as a whole: COMMAND.COM /C <command line>.

#include <string_view>

/// Run the interpreter with its command tail ("/C sapfs --dump GAME.sap>GAME.tmp"); returns the
/// exit code: the started program's, or 1 after a message on standard error.
int run_command_com(std::string_view command_tail);
