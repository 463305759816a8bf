#pragma once
// The DOS world of a program: set up at its start, from nothing.

#include <string>

/// Set the little world up for this process: drive C: is the host's current directory, Z: the
/// folder of the running executable, the command tail is the arguments joined by one blank.
/// Called first thing by every program's main.
void dos_start_program(int argc, char **argv);

// --- Inside the DOS room ------------------------------------------------------------------------

/// Every service as at a program's start, on `drive_c_folder` as drive C: and the folder of the
/// executable as Z:: the standard handles alone open, no search, all memory the program's, no
/// last error, no return code, Ctrl-Break checking off, no key byte owed.
void start_dos_world(const std::string &drive_c_folder);
