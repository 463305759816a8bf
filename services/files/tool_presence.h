#pragma once
// Where the presence test finds a tool that the program will run through the interpreter.

#include <string_view>

/// The presence test's opening of the tool's file for reading: in the current directory as
/// `open_channel` opens it, except that a file missing there is looked for along the DOS-form
/// PATH by the interpreter's own search (`find_in_path`); missing everywhere, "File not found".
void open_tool_file(std::string_view file_name, int channel);
