#pragma once
// The options a program answers at the host level, before its DOS world starts: --help and
// --version, as a Linux user expects of any program.

#include <string_view>

struct host_answers {
  std::string_view help;    // for --help, and -h when `short_forms`
  std::string_view version; // for --version, and -V when `short_forms`; "" when there is none
  bool short_forms = false;
};

/// When the first argument asks for the help or the version, write that text on standard
/// output and exit with code 0 (1 when it cannot be written). Returns otherwise: the DOS
/// program read no arguments, and the others are left for the program to ignore.
void answer_host_options(int argc, char **argv, const host_answers &answers);
