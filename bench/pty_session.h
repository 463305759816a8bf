#pragma once
// A whole run on a pseudo-terminal of 25 x 80, as a person at a terminal makes it: the cursor
// report answered (the cursor on the last row, where a shell leaves it), the archive name typed
// at the prompt, Enter at the key prompt. Timed from the start to the program's end.

#include <filesystem>
#include <string>
#include <vector>

struct pty_session_result {
  double seconds = 0;
  std::string screen_bytes; // everything the terminal received
  int status = 0;
};

/// Run `argv` in `folder` on a fresh pseudo-terminal; `answer` types NAME\r at the name prompt.
pty_session_result run_on_pty(const std::vector<std::string> &argv,
                              const std::filesystem::path &folder);
/// The number of write calls that the program itself made on the terminal, counted with strace
/// over one more run (its children, which write nothing there, are not traced); -1 without strace.
long count_terminal_writes(const std::vector<std::string> &argv,
                           const std::filesystem::path &folder, const std::filesystem::path &trace);
