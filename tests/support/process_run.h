#pragma once
// Running a built program in a folder with its standard input and output redirected.

#include <cstdint>
#include <string>
#include <vector>

struct process_outcome {
  std::string output; // everything written to standard output
  std::string errors; // everything written to standard error
  int exit_code = -1; // -1 when it did not exit normally
  int signal = 0;     // the signal that ended it, if any
};

struct process_request {
  std::string program;                  // host path of the executable
  std::vector<std::string> arguments;   // argv[1..]
  std::string folder;                   // working directory
  std::string input;                    // standard input, then its end
  std::vector<std::string> environment; // "NAME=value" added to (or replacing in) the test's own
  std::vector<std::string> unset;       // names removed from the environment
  int timeout_seconds = 60;
  // Standard output is read up to this many bytes and then closed, as "| head -c N" does.
  size_t output_limit_bytes = SIZE_MAX;
};

/// Run a program to its end, with the signal dispositions a shell gives it (SIGPIPE as default);
/// a program still running after the timeout is killed.
process_outcome run_process(const process_request &request);

/// The host path of a built program of bin/.
std::string built_program(const std::string &name);
/// The shared folder beside the repository ("" when it is absent).
std::string shared_folder();
