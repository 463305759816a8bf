#pragma once
// The console line editor used by the archive name prompt.

#include <string>

inline constexpr int longest_line_chars = 255;

/// Read keys until Enter and give the line typed; echoed after what is on the screen.
std::string edit_line();
/// Key labels off, as at a program's start (for a test).
void reset_line_editor();
