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
/// The folder of the real disks (their archives and published images): KOVELTRA_DISKS when it
/// is set, whether the folder is there or not, else the disks folder of the shared folder beside
/// the repository when that is there, else "".
std::string real_disks_folder();
/// Why a test of the real disks is skipped when real_disks_folder() is "".
inline constexpr const char *no_real_disks =
    "no real disks: ../shared/disks beside the repository is absent (KOVELTRA_DISKS names "
    "another folder)";
