#pragma once
// Reading a command line as the interpreter does, without side effects.
//
//   line     := { word | redirect }
//   redirect := "<" blanks? target | ">" blanks? target | ">>" blanks? target
//   target   := characters up to a blank, a tab, "<", ">" or the end
//
// Redirections may stand anywhere, with or without blanks around them, and are taken out of
// the line; the last input and the last output redirection win. What is left is the program
// word (up to a blank, a tab or a "/" switch) and its tail, kept as written:
// "sapfs --dump GAME.sap>GAME.tmp" gives "sapfs", " --dump GAME.sap" and output GAME.tmp.

#include <string>
#include <string_view>

/// A command line taken apart. Empty strings stand for what the line does not hold.
struct command_line {
  std::string program;
  std::string tail;
  std::string input;
  std::string output;
  bool append = false;         // the last output redirection was ">>"
  bool target_missing = false; // a "<" or ">" with no name after it
};

/// Take a command line apart.
command_line parse_command_line(std::string_view text);
