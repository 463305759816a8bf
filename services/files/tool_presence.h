#pragma once
// Where the presence test finds the SAP tool.

#include <string_view>

/// The presence test's opening of the tool's file for reading: in the current directory as
/// `open_channel` opens it, except that a file missing there is looked for in each folder of
/// the DOS-form PATH in turn, as the interpreter looks for the program; missing everywhere,
/// "File not found".
void open_tool_file(std::string_view file_name, int channel);
